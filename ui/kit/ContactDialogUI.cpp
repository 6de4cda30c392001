/*
 * Builds the contact page in code and runs it in the dialog host. The constructor creates the
 * labels from a table, lays them out under the logo, sets the captions and ends with finishSetup,
 * which fills in the values, applies the styles and hides the page. Captions come from
 * retranslateForm and values from initTexts, and a language change runs them again in that order.
 */
#include "ui/kit/ContactDialogUI.h"

#include "ui/kit/FormWalkers.h"
#include "ui/kit/GlobalDialogUI.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <iterator>

namespace {

const int kShowSeconds = 9;
const int kLogoHeight = 40;

} // namespace

ContactDialogUI::ContactDialogUI(QWidget* parent) : DilgUI_Interface("ContactDialogUI", parent)
{
    setObjectName(QStringLiteral("ContactDialogUI"));
    resize(400, 146);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    gpb_info = new QGroupBox(this);
    gpb_info->setObjectName(QStringLiteral("gpb_info"));
    verticalLayout->addWidget(gpb_info);

    gridLayout = new QGridLayout(gpb_info);
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(3);
    gridLayout->setContentsMargins(5, 5, 5, 5);
    // Addresses of the member pointers, so that the loop can create each label and store it in its
    // member. The two arrays run in parallel: an entry added to one needs its object name at the
    // same place in the other.
    QLabel** const fields[] = {&lbl_logo, &label, &lbl_addr, &label_4, &lbl_web, &label_6, &lbl_tel, &label_9, &lbl_email};
    const char* const names[] = {"lbl_logo", "label",   "lbl_addr", "label_4",  "lbl_web",
                                 "label_6",  "lbl_tel", "label_9",  "lbl_email"};
    for (size_t i = 0; i < std::size(fields); ++i) {
        *fields[i] = new QLabel(gpb_info);
        (*fields[i])->setObjectName(QLatin1String(names[i]));
    }
    lbl_logo->setScaledContents(true);
    // Lets the address take the spare room in both directions; no column stretch is set on this
    // grid.
    lbl_addr->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lbl_addr->setWordWrap(true);
    gridLayout->addWidget(lbl_logo, 0, 1);
    QLabel* const rows[][2] = {{label, lbl_addr}, {label_4, lbl_web}, {label_6, lbl_tel}, {label_9, lbl_email}};
    for (int row = 0; row < 4; ++row) {
        // Row 0 holds the logo, so the pairs start one row lower: the address is in row 1 and the
        // e-mail in row 4.
        gridLayout->addWidget(rows[row][0], row + 1, 0);
        gridLayout->addWidget(rows[row][1], row + 1, 1);
    }

    retranslateForm();
    finishSetup();
}

ContactDialogUI* ContactDialogUI::instance(QWidget* parent)
{
    return registeredPage<ContactDialogUI>(parent);
}

bool ContactDialogUI::showModal()
{
    return GlobalDialogUI::execPage(instance(nullptr), BtnOk, BtnIconSizeOnly, kShowSeconds, true);
}

void ContactDialogUI::retranslateForm()
{
    label->setText(tr("公司地址"));
    label_4->setText(tr("公司网站"));
    label_6->setText(tr("联系电话"));
    label_9->setText(tr("公司邮箱"));
}

void ContactDialogUI::initTexts()
{
    lbl_addr->setText(tr("上海市浦东新区张江路 88 号 Brenvik 大厦"));
    lbl_web->setText(QStringLiteral("www.brenvik.com"));
    lbl_tel->setText(QStringLiteral("+86 21 5555 0188"));
    lbl_email->setText(QStringLiteral("support@brenvik.com"));
    // Comes after the values are set, and the captions are set earlier still, so the walk over the
    // children meets the finished texts, also after a language change.
    gf_setChildTooltips(this);
    setWindowTitle(tr("联系我们"));
}

void ContactDialogUI::initStyles()
{
    gf_setChildHeights(gpb_info, 24);
    gpb_info->setStyleSheet(gf_groupBoxStyleSheet(0));
    // The logo is a child of gpb_info as well, so it gets its own height after the call that deals
    // with the children's heights.
    gf_setScaledLogo(lbl_logo, QStringLiteral("brenvik"), kLogoHeight);
}
