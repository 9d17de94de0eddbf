// Non-blocking message boxes.
#include "console/ui/dialog_messages.h"

QMessageBox *showWarning(QWidget *parent, const QString &title, const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    // The box deletes itself when closed, so the returned pointer is valid only while the box is
    // shown.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

QMessageBox *askYesNo(QWidget *parent, const QString &title, const QString &text, const std::function<void()> &onYes)
{
    auto *box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda keeps its own copy of onYes, so the caller's function may go away. Closing the
    // box any way other than Yes runs nothing.
    QObject::connect(box, &QMessageBox::finished, box, [box, onYes](int) {
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            onYes();
    });
    box->open();
    return box;
}
