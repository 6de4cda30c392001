/*
 * Builds and animates the start-up picture. The constructor lays out the child widgets once at
 * fixed positions and shows the window; after that the caller moves it on by calling nextStep, as
 * no timer runs here. The picture, the dots and the progress all follow from the one counter
 * m_step.
 */
#include "app/SplashUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/ProductInfo.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/StyleSheetBuilder.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QThread>

#include <cstdlib>
#include <ctime>

namespace {

QPixmap splashPicture(const QString& suffix)
{
    return QPixmap(QStringLiteral(":/icons/%1.png").arg(QStringLiteral("splash") + suffix));
}

} // namespace

SplashUI::SplashUI() : QSplashScreen(splashPicture(QString()))
{
    m_status = new QLabel(this);
    m_company = new QLabel(this);
    m_version = new QLabel(this);
    m_picture = new QLabel(this);
    m_progress = new QProgressBar(this);

    // The lower right column starts at x 360 and ends 10 pixels before the edge: a picture 600
    // wide gives it 230.
    const int w = width();
    m_version->setText(QStringLiteral("V ") + gf_versionText());
    m_picture->setGeometry(rect());
    for (QLabel* label : {m_status, m_company, m_version})
        gf_setLabelColor(label, 255, 255, 255);
    m_company->setGeometry(0, 200, w, 30);
    m_company->setAlignment(Qt::AlignCenter);
    m_company->setText(QCoreApplication::translate("SplashUI", "Brenvik 增材制造软件"));
    m_version->setGeometry(360, 240, w - 370, 30);
    m_status->setGeometry(360, 272, w - 370, 30);
    m_progress->setGeometry(360, 306, w - 370, 20);
    m_progress->setFormat(QString());

    StyleSheetBuilder b(QStringLiteral("QProgressBar"));
    b.beginRule();
    b.addBackground(gf_colorHexText(220, 220, 220));
    b.addFont(gf_styleWord(0), 24);
    b.addBorder(0, 2, QString(), QString());
    b.endRule();
    b.beginSubRule(QStringLiteral("chunk"));
    b.addBackground(gf_colorHexText(0, 172, 120));
    b.addBorder(-1, 2, QString(), QString());
    b.endRule();
    m_progress->setStyleSheet(b.sheet);

    // The tool tip keeps the plain text from which nextStep builds each status line anew, so the
    // dots do not pile up.
    m_status->setToolTip(QCoreApplication::translate("SplashUI", "正在加载程序设置"));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    show();
}

SplashUI::~SplashUI() = default;

void SplashUI::nextStep()
{
    // The first call shows splash0, two dots and a value from 10 to 19; the sixth wraps back to
    // one dot.
    const int n = m_step;
    m_step = n + 1;
    m_picture->setPixmap(splashPicture(QString::number(n)));
    m_status->setText(m_status->toolTip() + QString((m_step % 6) + 1, QChar(0x25CF)));
    // QProgressBar ignores values above its maximum.
    m_progress->setValue(std::rand() % 10 + 10 * m_step);
    QThread::msleep(static_cast<unsigned long>(std::rand() % 100 + m_progress->value()));
    // Lets the new picture and text be painted although the caller has not returned to the event
    // loop.
    QCoreApplication::processEvents();
}
