// Message boxes that do not block: shown window-modal and deleted when closed.
#pragma once

#include <QMessageBox>
#include <functional>

// A warning over `parent`; returns at once.
QMessageBox *showWarning(QWidget *parent, const QString &title, const QString &text);
// A Yes/No question over `parent`; `onYes` runs when Yes is chosen. Returns at once.
QMessageBox *askYesNo(QWidget *parent, const QString &title, const QString &text, const std::function<void()> &onYes);
