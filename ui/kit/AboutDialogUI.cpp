/*
 * Builds the about page in code, fills it from the product's version text and runs it in the
 * dialog host. The constructor creates the widgets and layouts, sets the captions and ends with
 * finishSetup, which calls initTexts and initStyles and hides the page. Fixed captions are set in
 * retranslateForm and the values beside them in initTexts; on a language change the base class
 * runs both again, so both must be repeatable.
 */
#include "ui/kit/AboutDialogUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/ProductInfo.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/GlobalDialogUI.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QVBoxLayout>

namespace {

const int kShowSeconds = 9;

QLabel* newLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// Each widget must exist before the last two calls, because retranslateForm, initTexts and
// initStyles use the member pointers without a null check.
AboutDialogUI::AboutDialogUI(QWidget* parent) : DilgUI_Interface("AboutDialogUI", parent)
{
    setObjectName(QStringLiteral("AboutDialogUI"));
    resize(400, 182);
    verticalLayout_2 = new QVBoxLayout(this);
    verticalLayout_2->setSpacing(5);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    label_5 = newLabel(this, "label_5");
    gpb_info = new QGroupBox(this);
    gpb_info->setObjectName(QStringLiteral("gpb_info"));
    lbl_copyright = newLabel(this, "lbl_copyright");
    lbl_copyright->setAlignment(Qt::AlignCenter);
    lbl_copyright->setWordWrap(true);
    verticalLayout_2->addWidget(label_5);
    verticalLayout_2->addWidget(gpb_info);
    verticalLayout_2->addWidget(lbl_copyright);

    verticalLayout = new QVBoxLayout(gpb_info);
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(5, 5, 5, 5);
    // Created without a parent, since addLayout below hands it to verticalLayout; the same holds
    // for gridLayout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(10);
    lbl_logo = newLabel(gpb_info, "lbl_logo");
    lbl_logo->setScaledContents(true);
    lbl_descrption = newLabel(gpb_info, "lbl_descrption");
    lbl_descrption->setWordWrap(true);
    // Expanding, so that the row heights of the info box leave its six lines alone.
    lbl_descrption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    horizontalLayout->addWidget(lbl_logo);
    horizontalLayout->addWidget(lbl_descrption, 1);
    verticalLayout->addLayout(horizontalLayout);
    line = new QFrame(gpb_info);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(line);

    gridLayout = new QGridLayout();
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(3);
    label = newLabel(gpb_info, "label");
    lbl_author = newLabel(gpb_info, "lbl_author");
    lbl_author->setWordWrap(true);
    label_3 = newLabel(gpb_info, "label_3");
    lbl_version = newLabel(gpb_info, "lbl_version");
    label_4 = newLabel(gpb_info, "label_4");
    lbl_date = newLabel(gpb_info, "lbl_date");
    label_2 = newLabel(gpb_info, "label_2");
    lbl_company = newLabel(gpb_info, "lbl_company");
    lbl_company->setWordWrap(true);
    // Caption on the left, value on the right, in display order. The numbers in the caption names
    // do not follow that order: label_2 belongs to the last row.
    QLabel* const rows[][2] = {
        {label, lbl_author}, {label_3, lbl_version}, {label_4, lbl_date}, {label_2, lbl_company}};
    for (int row = 0; row < 4; ++row) {
        gridLayout->addWidget(rows[row][0], row, 0);
        gridLayout->addWidget(rows[row][1], row, 1);
    }
    // The value column takes the spare width, so the captions keep their natural width and the
    // wrapped values get the room.
    gridLayout->setColumnStretch(1, 1);
    verticalLayout->addLayout(gridLayout);

    // finishSetup does not set the captions, so they are set here once; later calls come from a
    // language change.
    retranslateForm();
    finishSetup();
}

AboutDialogUI* AboutDialogUI::instance(QWidget* parent)
{
    return registeredPage<AboutDialogUI>(parent);
}

bool AboutDialogUI::showModal()
{
    return GlobalDialogUI::execPage(instance(nullptr), BtnOk, BtnIconSizeOnly, kShowSeconds, true);
}

QDate AboutDialogUI::releaseDate(const QString& version)
{
    const QStringList fields = version.split(QLatin1Char('.'));
    if (fields.size() < 4)
        return QDate(QDate::currentDate().year(), 1, 16);
    return QDate(2000 + fields[1].toInt(), fields[2].toInt(), fields[3].toInt());
}

void AboutDialogUI::retranslateForm()
{
    label_5->setText(tr("软件简介"));
    label->setText(tr("开发作者"));
    label_3->setText(tr("当前版本"));
    label_4->setText(tr("发行时间"));
    label_2->setText(tr("软件版权"));
}

// Also reached through initTexts on a language change, so the text is rebuilt from nothing each
// time instead of being added to.
void AboutDialogUI::fillDescription()
{
    lbl_logo->setPixmap(QPixmap(gf_iconResource(QStringLiteral("laminora"))));
    // QT_TR_NOOP marks the strings for the translators but leaves them untranslated in the static
    // array. The tr call in the loop looks them up at each fill, so they follow the current
    // language.
    static const char* const features[] = {
        QT_TR_NOOP("复杂模型布局管理与切片处理"),
        QT_TR_NOOP("丰富的切片参数设置"),
        QT_TR_NOOP("智能多核加速，支持任意复杂的超大模型"),
        QT_TR_NOOP("切片错误自修复，显著提升打印质量"),
        QT_TR_NOOP("支持单平台多激光与多平台多激光拼接"),
        QT_TR_NOOP("核心算法完全自主知识产权"),
    };
    QString text;
    int number = 0;
    for (const char* feature : features)
        text += QStringLiteral("%1. %2").arg(++number).arg(tr(feature)) + QLatin1Char('\n');
    // Each feature line ends in a line feed; the last one would show as an empty seventh line.
    text.chop(1);
    lbl_descrption->setText(text);
}

void AboutDialogUI::initTexts()
{
    setWindowTitle(tr("关于软件"));
    // Read once, so that the version shown and the release date derived from it come from the same
    // text.
    const QString version = gf_versionText();
    lbl_author->setText(tr("Brenvik 增材制造软件团队"));
    lbl_version->setText(version);
    // An invalid release date turns into an empty string, which leaves the label blank.
    lbl_date->setText(releaseDate(version).toString(gf_dateTimeFormat(2, '-', 0, 0)));
    lbl_company->setText(tr("Brenvik 科技有限公司"));
    lbl_copyright->setText(tr("Copyright © Brenvik. 保留所有权利。"));
    fillDescription();
}

void AboutDialogUI::initStyles()
{
    gf_setChildHeights(gpb_info, 24);
    gpb_info->setStyleSheet(gf_groupBoxStyleSheet(0));
    // The logo is itself a child of gpb_info, so its size is fixed after the call that deals with
    // the children's heights. The scaled contents then stretch the picture to this square.
    lbl_logo->setFixedSize(80, 80);
}
