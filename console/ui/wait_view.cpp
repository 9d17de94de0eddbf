// A framed note centred on the main window; closed by the first completed exchange.
#include "console/ui/wait_view.h"

#include <QLabel>
#include <QVBoxLayout>

wait_view::wait_view(QWidget *parent)
    : QFrame(parent)
{
    // Built hidden and sized by its two labels. It only appears through showCentred.
    setObjectName(QStringLiteral("wait_view"));
    setWindowTitle(QStringLiteral("Reseting"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 12, 24, 12);
    auto *title = new QLabel(QStringLiteral("<H3>Initializing ..."), this);
    title->setAlignment(Qt::AlignCenter);
    auto *note = new QLabel(QStringLiteral("Wait please."), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(note);
    hide();
}

void wait_view::showCentred()
{
    // Sizing comes first so that the width and height used for centring are the final ones. The
    // position is relative to the parent. Without a parent the view is shown where it already is.
    adjustSize();
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    show();
    // Puts the view above the parent's other child widgets.
    raise();
}
