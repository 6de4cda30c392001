#include "ui/views/ExportDockUI.h"

#include "ui/kit/StandardButtons.h"

#include <QPushButton>
#include <QVBoxLayout>

ExportDockUI::ExportDockUI(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    btn_close = new QPushButton(this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    gf_setupButton(btn_close, BtnClose, 24, true);
    column->addWidget(btn_close, 0, Qt::AlignRight | Qt::AlignBottom);
    connect(btn_close, &QPushButton::clicked, this, [this] { emit updateDock(false); });
}

void ExportDockUI::setPartMode(bool part)
{
    m_partMode = part;
    m_page = Page::Part;
    emit updateDock(true);
}

void ExportDockUI::showParamPage()
{
    m_page = Page::Param;
    emit updateDock(true);
}

QSize ExportDockUI::sizeHint() const
{
    // The page's own hint plus the margin the docked tool expects below it.
    const QSize inner = QWidget::sizeHint();
    return QSize(inner.width(), inner.height() + 43);
}
