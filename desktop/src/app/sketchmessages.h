// The main thread's handling of the thread messages (the WM_SKETCH_* events that raziri's
// SendMessageToApp posts): the receiver that hands each of them to the application's
// PreTranslateMessage, and the test that tells the program's own posts from other events. What
// each message does (CSketchApp::OnThreadMessage) and the drawing of one newly received object
// (CSketchApp::DrawNewObject) are in sketchmessages.cpp.
//
// Main thread only. Only the program's own posts are thread messages: an event of another kind
// that happens to carry a number from 1026 to 1040 is none.
#pragma once

#include <QObject>

class AppMessageEvent;
class CSketchApp;
class QEvent;

// The event as a thread message of the program's own posting, or null.
const AppMessageEvent* AsThreadMessage(const QEvent* event);

// The main thread's receiver of the thread messages, the object SetupAppMessaging is given: every
// event posted to it goes through the application's PreTranslateMessage, and what that leaves is
// QObject's.
class CThreadMessageReceiver : public QObject {
public:
    explicit CThreadMessageReceiver(CSketchApp& app) : m_app(app) {}
    bool event(QEvent* event) override;

private:
    CSketchApp& m_app;
};
