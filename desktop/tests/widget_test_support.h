// Helpers for tests of widgets: one QApplication for the test program, and a script of actions
// that run on modal dialogs as they come up, so that a test can answer a dialog that a call under
// test runs modally.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

// LeakSanitizer: fontconfig, which Qt uses for every text, keeps its caches until the process
// ends; that memory is no leak of ours.
extern "C" __attribute__((visibility("default"), used)) inline const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// The test program's application, made on first use (the offscreen platform unless told otherwise).
inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "lumivar_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The red pixels of an image (the handheld's frame is drawn in red).
inline int RedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == 0xFF0000;
    return count;
}

// Runs each step on the modal widget that shows next, in order. A step whose dialog does not show
// within the time limit fails the test and closes whatever modal widget is up, so no test hangs.
class ModalScript {
public:
    ModalScript() { TestApplication(); }

    // When a modal widget of type T shows, runs action on it.
    template <typename T>
    ModalScript& Then(std::function<void(T&)> action)
    {
        m_steps.push_back({[](QWidget& widget) { return qobject_cast<T*>(&widget) != nullptr; },
                           [action](QWidget& widget) { action(*qobject_cast<T*>(&widget)); }});
        if (m_steps.size() == 1)
            Poll();
        return *this;
    }

    // When a modal widget of type T shows, clicks its button named name.
    template <typename T>
    ModalScript& Click(const QString& name)
    {
        return Then<T>([name](T& widget) {
            auto* button = widget.template findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            button->click();
        });
    }

    bool Done() const { return m_steps.empty(); }

private:
    struct Step {
        std::function<bool(QWidget&)> matches;
        std::function<void(QWidget&)> act;
    };

    void Poll()
    {
        std::weak_ptr<bool> alive = m_alive;
        QTimer::singleShot(std::chrono::milliseconds(5), [this, alive] {
            if (alive.expired() || m_steps.empty())
                return;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && m_steps.front().matches(*modal)) {
                const Step step = m_steps.front();
                m_steps.pop_front();
                m_waited = 0;
                // The next poll is due before the step runs, since the step may start a modal loop.
                if (!m_steps.empty())
                    Poll();
                step.act(*modal);
                return;
            }
            if (++m_waited > kPolls) {
                ADD_FAILURE() << "a scripted dialog did not show";
                m_steps.clear();
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                return;
            }
            Poll();
        });
    }

    static constexpr int kPolls = 1000;  // 5 s
    std::deque<Step> m_steps;
    int m_waited = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A modal box comes up over the active window, runs its loop and is closed, as a message box the
// program shows in the middle of something would be.
inline void ShowAModalBox()
{
    ModalScript script;
    script.Then<QDialog>([](QDialog& box) { box.reject(); });
    QDialog box(QApplication::activeWindow());
    box.setModal(true);
    box.exec();
    EXPECT_TRUE(script.Done());
}
