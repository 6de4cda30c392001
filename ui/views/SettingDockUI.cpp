#include "ui/views/SettingDockUI.h"

#include "ui/kit/StandardButtons.h"

#include <QPushButton>
#include <QVBoxLayout>

SettingDockUI::SettingDockUI(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingDockUI"));
    resize(502, 310);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);
    btn_close = new QPushButton(this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    gf_setupButton(btn_close, BtnClose, 24, true);
    column->addWidget(btn_close, 0, Qt::AlignRight | Qt::AlignBottom);
    connect(btn_close, &QPushButton::clicked, this, &SettingDockUI::closeDock);
}
