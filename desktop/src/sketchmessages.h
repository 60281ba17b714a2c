// The main thread's handling of the thread messages (the WM_SKETCH_* events that raziri's
// SendMessageToApp posts): what each message does to the application, the document and its
// views, and the drawing of one newly received object.
//
// Main thread only. Only the program's own posts are thread messages: an event of another kind
// that happens to carry a number from 1026 to 1040 is none.
#pragma once

#include <QObject>

class AppMessageEvent;
class CSketchApp;
class CSketchDoc;
class CSketchObject;
class QEvent;

// The event as a thread message of the program's own posting, or null.
const AppMessageEvent* AsThreadMessage(const QEvent* event);

// Runs one thread message for the application's active document; without one it is dropped.
void RunThreadMessage(CSketchApp& app, const AppMessageEvent& message);

// Draws an object just added to doc's drawing into doc's first view and marks doc modified.
void DrawObjectInFirstView(CSketchDoc* doc, CSketchObject* obj);

// The main thread's receiver of the thread messages, the object SetupAppMessaging is given: it runs
// each of the program's own posts with RunThreadMessage and leaves every other event to QObject.
class CThreadMessageReceiver : public QObject {
public:
    explicit CThreadMessageReceiver(CSketchApp& app) : m_app(app) {}
    bool event(QEvent* event) override;

private:
    CSketchApp& m_app;
};
