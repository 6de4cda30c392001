#pragma once

// Pieces of the tool forms built in code: a named child and the tool's column with its hidden
// menu group box, laid out alike by every tool with mode buttons.

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

template <class W>
W* gf_namedChild(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// "verticalLayout" (spacing 5, margins 5) on the tool, holding the group box "gpb_menu" with its
// row "horizontalLayout" (spacing 5, margins 3, 5, 3, 5).
inline QHBoxLayout* gf_toolMenuRow(QWidget* tool, QGroupBox*& menu)
{
    auto* column = new QVBoxLayout(tool);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(5);
    column->setContentsMargins(5, 5, 5, 5);
    menu = gf_namedChild<QGroupBox>(tool, "gpb_menu");
    auto* row = new QHBoxLayout(menu);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(5);
    row->setContentsMargins(3, 5, 3, 5);
    column->addWidget(menu);
    return row;
}
