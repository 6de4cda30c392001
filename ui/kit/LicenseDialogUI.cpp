/*
 * Builds and runs one modal dialog that lists the linked libraries in a grid of four columns. The
 * constructor lays out the widgets, fills the grid from gf_noticeRows and sets the translated
 * texts, so a later language change redoes only those texts and leaves the rows as built. The live
 * dialog is found through g_notices, which the constructor sets and the destructor clears. Clicks
 * on the version and licence links of a row reach one slot, which passes the address to the
 * desktop.
 */
#include "ui/kit/LicenseDialogUI.h"

#include "foundation/PathHelpers.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/LibraryNotices.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/WindowHelpers.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Does not own the dialog. The destructor resets it, so that instance builds a new dialog after a
// parent has deleted the old one.
LicenseDialogUI* g_notices = nullptr;

// Shared by the text cells and the logo, so that the cells of a row match.
const int kRowHeight = 48;
const int kExtraWidth = 80;

QLabel* rowLabel(QWidget* parent, const QString& text, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setFixedHeight(kRowHeight);
    label->setAlignment(alignment);
    return label;
}

} // namespace

LicenseDialogUI::LicenseDialogUI(QWidget* parent) : QDialog(parent)
{
    g_notices = this;
    setObjectName(QStringLiteral("LicenseDialogUI"));
    resize(400, 300);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setSpacing(5);
    verticalLayout->setContentsMargins(5, 5, 5, 5);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    glyt_items = new QGridLayout(groupBox);
    glyt_items->setObjectName(QStringLiteral("glyt_items"));
    glyt_items->setHorizontalSpacing(6);
    glyt_items->setVerticalSpacing(4);
    glyt_items->setContentsMargins(5, 5, 5, 5);
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(0);
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    btn_close = new QPushButton(this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    horizontalLayout->addWidget(btn_close);
    verticalLayout->addWidget(label);
    verticalLayout->addWidget(groupBox, 1);
    verticalLayout->addLayout(horizontalLayout);

    btn_close->setFixedHeight(30);
    fillNotices();
    retranslate();
    connect(btn_close, &QPushButton::clicked, this, &QWidget::close);
    hide();
}

LicenseDialogUI::~LicenseDialogUI()
{
    if (g_notices == this)
        g_notices = nullptr;
}

LicenseDialogUI* LicenseDialogUI::instance(QWidget* parent)
{
    // The new pointer is not kept here because the constructor stores itself in g_notices. The
    // parent counts only on the call that creates the dialog.
    if (!g_notices)
        new LicenseDialogUI(parent);
    return g_notices;
}

int LicenseDialogUI::showModal()
{
    // Closing only hides the dialog, so the next call runs the same one again with its rows in
    // place.
    return instance(nullptr)->exec();
}

QString LicenseDialogUI::setLinkText(const QString& link, const QString& text)
{
    // One arg call fills the three places in a single pass, so a percent escape in a link is not
    // mistaken for a place to fill.
    return QStringLiteral("<a style='color:%1;font-size:18px;' href=%2><u>%3</u>")
        .arg(QStringLiteral("blue"), link, text);
}

QString LicenseDialogUI::libraryFileText(const QString& file)
{
    return gf_fileSuffix(file).isEmpty() ? file + QStringLiteral(".so") : file;
}

std::pair<QLabel*, QLabel*> LicenseDialogUI::addNoticeRow(const NoticeRow& row)
{
    // An empty grid still counts one row.
    const int at = glyt_items->isEmpty() ? 0 : glyt_items->rowCount();
    const Qt::Alignment leftMiddle = Qt::AlignLeft | Qt::AlignVCenter;
    QLabel* file = rowLabel(groupBox, libraryFileText(row.file), leftMiddle);
    auto* logo = new QLabel(groupBox);
    gf_setScaledLogo(logo, row.logoKey + QStringLiteral("_logo"), kRowHeight);
    logo->setToolTip(row.title);
    QLabel* version = rowLabel(groupBox, setLinkText(row.homeLink, row.version), Qt::AlignCenter);
    QLabel* licence = rowLabel(groupBox, setLinkText(row.licenceLink, row.licence), leftMiddle);
    glyt_items->addWidget(file, at, 0);
    glyt_items->addWidget(logo, at, 1);
    glyt_items->addWidget(version, at, 2);
    glyt_items->addWidget(licence, at, 3);
    return {version, licence};
}

void LicenseDialogUI::fillNotices()
{
    for (const NoticeRow& row : gf_noticeRows()) {
        const std::pair<QLabel*, QLabel*> links = addNoticeRow(row);
        // QLabel emits linkActivated only while it does not open external links itself, which is
        // its default. Turning that on would bypass the slot.
        connect(links.first, &QLabel::linkActivated, this, &LicenseDialogUI::execClickText_);
        connect(links.second, &QLabel::linkActivated, this, &LicenseDialogUI::execClickText_);
    }
}

void LicenseDialogUI::execClickText_(QString s)
{
    QDesktopServices::openUrl(QUrl(s));
}

void LicenseDialogUI::retranslate()
{
    label->setText(tr("[动态链接库] / [工具软件] 开源许可"));
    gf_setupButton(btn_close, BtnClose, 24, true);
    setWindowTitle(tr("开源许可"));
}

void LicenseDialogUI::showEvent(QShowEvent* event)
{
    // Measured at each show, so the fixed size fits the texts of the current language.
    setFixedSize(sizeHint() + QSize(kExtraWidth, 0));
    gf_centerOnWindow(this);
    event->accept();
}

void LicenseDialogUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    // Version and licence texts come from the rows and are not translated, so the grid is not
    // refilled.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}
