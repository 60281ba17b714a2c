// The base of the program's dialogs: a modal QDialog whose results are the numbers of the buttons
// that end it (OK 1, Cancel 2, Retry 4, Yes 6, No 7, ...), with the hooks the dialogs override:
// OnInitDialog each time the dialog comes up, OnOK for Enter and the OK button, OnCancel for Esc,
// the close box and the Cancel button.
#pragma once

#include <QDialog>

#include <functional>
#include <initializer_list>

class QHBoxLayout;
class QPushButton;

enum DialogResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDRETRY = 4,
    IDYES = 6,
    IDNO = 7,
};

class CSketchDialog : public QDialog {
    Q_OBJECT

public:
    // closeBox false leaves the caption without a system menu (no close box).
    explicit CSketchDialog(QWidget* parent, const QString& caption, bool closeBox = true);

    // Runs the dialog modally; the result is the number it ended with.
    virtual int DoModal();
    // Ends the dialog with result.
    void EndDialog(int result) { done(result); }

    virtual void OnOK();
    virtual void OnCancel();

    // Esc and the close box end through OnCancel.
    void reject() override;
    void accept() override;

    // The control with the given id, as the dialog names its controls, or null.
    template <typename T>
    T* Control(int id) const
    {
        return findChild<T*>(ControlName(id));
    }
    static QString ControlName(int id);

    // The dialog keeps the size its layout gives it: the user cannot resize it.
    static void KeepFixedSize(QDialog& dialog);

protected:
    virtual void OnInitDialog() {}
    // Polishing widens the layout for the caption, before the dialog first takes its size.
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    // A push button with the given id; clicking it runs onClick.
    QPushButton* AddButton(int id, const QString& text, std::function<void()> onClick);
    // A row of buttons aligned to the right, in the order given.
    static QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

private:
    // The width a title bar needs for the whole caption.
    int CaptionWidth() const;

    bool m_initialised = false;
    bool m_widenedForCaption = false;
};
