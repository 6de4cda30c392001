#include "ui/views/Review2dToolUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/TaskRunners.h"
#include "slicing/LayerReview.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

constexpr int kPlayIntervalMs = 1000;
constexpr int kSquareUnit = 7;

// Loaded with the first row, shared by all.
std::vector<QPixmap>& statePixmaps()
{
    static std::vector<QPixmap> pixmaps;
    return pixmaps;
}

const QPixmap& statePixmap(const QString& name)
{
    static const QStringList names{QStringLiteral("msg_ok"), QStringLiteral("msg_warn"), QStringLiteral("msg_err")};
    return statePixmaps()[size_t(std::max(0, int(names.indexOf(name))))];
}

QLabel* squareLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedSize(24, 24);
    label->setScaledContents(true);
    return label;
}

QPushButton* flatButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setStyleSheet(gf_flatStyleSheet(QStringLiteral("QPushButton")));
    return button;
}

QLabel* spacer(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFixedWidth(24);
    return label;
}

} // namespace

// ---- one row ----

LayerItemToolUI::LayerItemToolUI(int lyrId, const LayerReviewEntry* entry, QWidget* parent) : QWidget(parent)
{
    resize(400, 32);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(5);
    row->setContentsMargins(3, 2, 3, 2);
    m_ui.lbl_stat = squareLabel(this, "lbl_stat");
    m_ui.btn_id = flatButton(this, "btn_id");
    m_ui.btn_id->setSizePolicy(QSizePolicy::Minimum, m_ui.btn_id->sizePolicy().verticalPolicy());
    m_ui.lbl_space1 = spacer(this, "lbl_space1");
    m_ui.btn_prev = flatButton(this, "btn_prev");
    gf_setButtonIcon(m_ui.btn_prev, QStringLiteral("prev"), 24);
    m_ui.lbl_prev = squareLabel(this, "lbl_prev");
    m_ui.lbl_space2 = spacer(this, "lbl_space2");
    m_ui.btn_next = flatButton(this, "btn_next");
    gf_setButtonIcon(m_ui.btn_next, QStringLiteral("next"), 24);
    m_ui.lbl_next = squareLabel(this, "lbl_next");
    for (QWidget* w : std::initializer_list<QWidget*>{m_ui.lbl_stat, m_ui.btn_id, m_ui.lbl_space1, m_ui.btn_prev,
                                                      m_ui.lbl_prev, m_ui.lbl_space2, m_ui.btn_next, m_ui.lbl_next})
        row->addWidget(w);

    connect(m_ui.btn_id, &QPushButton::clicked, this, &LayerItemToolUI::execClickButton_);
    connect(m_ui.btn_prev, &QPushButton::clicked, this, &LayerItemToolUI::execClickButton_);
    connect(m_ui.btn_next, &QPushButton::clicked, this, &LayerItemToolUI::execClickButton_);

    std::vector<QPixmap>& pixmaps = statePixmaps();
    if (pixmaps.empty())
        for (const char* name : {"msg_ok", "msg_warn", "msg_err"})
            pixmaps.emplace_back(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
    m_ui.btn_id->setText(QString::number(lyrId));
    if (entry) {
        QString stat, prev, next;
        statePictures(entry->state(), stat, prev, next);
        m_ui.lbl_stat->setPixmap(statePixmap(stat));
        m_ui.lbl_prev->setPixmap(statePixmap(prev));
        m_ui.lbl_next->setPixmap(statePixmap(next));
        m_ui.lbl_stat->setProperty("picture", stat);
        m_ui.lbl_prev->setProperty("picture", prev);
        m_ui.lbl_next->setProperty("picture", next);
    }
}

LayerItemToolUI::~LayerItemToolUI() = default;

void LayerItemToolUI::statePictures(int state, QString& stat, QString& prev, QString& next)
{
    const QString ok = QStringLiteral("msg_ok");
    const QString err = QStringLiteral("msg_err");
    prev = (state & 1) ? err : ok;
    next = (state & 2) ? err : ok;
    stat = state == 3 ? err : QStringLiteral("msg_warn");
}

void LayerItemToolUI::execClickButton_()
{
    const int id = m_ui.btn_id->text().toInt();
    const QObject* from = sender();
    if (from == m_ui.btn_id)
        emit viewLayer(id);
    else if (from == m_ui.btn_prev)
        emit viewLayer(id - 1);
    else if (from == m_ui.btn_next)
        emit viewLayer(id + 1);
}

// ---- the tool ----

Review2dToolUI::Review2dToolUI(QWidget* parent) : ToolUI_Interface(parent)
{
    resize(400, 353);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(5);
    column->setContentsMargins(5, 5, 5, 5);
    m_ui.lsw_layers = new QListWidget(this);
    m_ui.lsw_layers->setObjectName("lsw_layers");
    column->addWidget(m_ui.lsw_layers);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(4);
    for (int c : {1, 3, 4, 5})
        grid->setColumnStretch(c, 1);
    const auto spin = [this](const char* name, double value) {
        auto* box = new QDoubleSpinBox(this);
        box->setObjectName(name);
        box->setDecimals(1);
        box->setRange(0.1, 99.9);
        box->setValue(value);
        return box;
    };
    m_ui.ckb_area = new QCheckBox(this);
    m_ui.ckb_area->setObjectName("ckb_area");
    m_ui.ckb_area->setChecked(true);
    m_ui.spb_area_err = spin("spb_area_err", 10.0);
    m_ui.lbl_mm2 = new QLabel(this);
    m_ui.lbl_mm2->setObjectName("lbl_mm2");
    m_ui.ckb_warning = new QCheckBox(this);
    m_ui.ckb_warning->setObjectName("ckb_warning");
    m_ui.ckb_warning->setChecked(true);
    m_ui.ckb_warning->setIcon(QIcon(QStringLiteral(":/icons/msg_warn.png")));
    m_ui.btn_analyse = new QPushButton(this);
    m_ui.btn_analyse->setObjectName("btn_analyse");
    m_ui.btn_analyse->setIcon(QIcon(QStringLiteral(":/icons/review.png")));
    m_ui.btn_analyse->setSizePolicy(QSizePolicy::Minimum, m_ui.btn_analyse->sizePolicy().verticalPolicy());
    m_ui.ckb_poly = new QCheckBox(this);
    m_ui.ckb_poly->setObjectName("ckb_poly");
    m_ui.ckb_poly->setChecked(true);
    m_ui.spb_poly_min = spin("spb_poly_min", 5.0);
    m_ui.lbl_mm2_2 = new QLabel(this);
    m_ui.lbl_mm2_2->setObjectName("lbl_mm2_2");
    m_ui.btn_play = new QPushButton(this);
    m_ui.btn_play->setObjectName("btn_play");
    m_ui.btn_play->setCheckable(true);
    m_ui.btn_next = new QPushButton(this);
    m_ui.btn_next->setObjectName("btn_next");
    m_ui.btn_next->setIcon(QIcon(QStringLiteral(":/icons/next.png")));
    grid->addWidget(m_ui.ckb_area, 0, 0);
    grid->addWidget(m_ui.spb_area_err, 0, 1);
    grid->addWidget(m_ui.lbl_mm2, 0, 2);
    grid->addWidget(m_ui.ckb_warning, 0, 3);
    grid->addWidget(m_ui.btn_analyse, 0, 5, 2, 1);
    grid->addWidget(m_ui.ckb_poly, 1, 0);
    grid->addWidget(m_ui.spb_poly_min, 1, 1);
    grid->addWidget(m_ui.lbl_mm2_2, 1, 2);
    grid->addWidget(m_ui.btn_play, 1, 3);
    grid->addWidget(m_ui.btn_next, 1, 4);
    column->addLayout(grid);
    applyFormTexts();

    m_timer = new QTimer(this);
    initTexts();
    initStyles();
    initConnects();
    emit m_ui.btn_play->toggled(false);
}

Review2dToolUI::~Review2dToolUI() = default;

void Review2dToolUI::applyFormTexts()
{
    m_ui.ckb_area->setText(tr("面积"));
    m_ui.spb_area_err->setToolTip(tr("相邻层面积误差大于此阈值视为突变"));
    m_ui.btn_analyse->setText(tr("分析"));
    m_ui.btn_analyse->setToolTip(tr("切片分析"));
    m_ui.ckb_poly->setText(tr("轮廓"));
    m_ui.spb_poly_min->setToolTip(tr("小于此阈值的轮廓可以忽略不计"));
}

void Review2dToolUI::initStyles()
{
    gf_setChildHeights(this, 30);
    m_ui.btn_analyse->setMaximumHeight(16777215);
    m_ui.lsw_layers->setStyleSheet(gf_listWidgetStyleSheet());
    m_ui.ckb_warning->setIconSize(QSize(24, 24));
    m_ui.btn_play->setIconSize(QSize(24, 24));
    const QString squareMm = QString::fromUtf8(gf_unitSymbol(kSquareUnit));
    m_ui.lbl_mm2->setText(squareMm);
    m_ui.lbl_mm2_2->setText(squareMm);
}

void Review2dToolUI::initConnects()
{
    connect(m_ui.ckb_area, &QCheckBox::toggled, m_ui.spb_area_err, &QWidget::setEnabled);
    connect(m_ui.ckb_poly, &QCheckBox::toggled, m_ui.spb_poly_min, &QWidget::setEnabled);
    connect(m_ui.btn_play, &QPushButton::toggled, this, &Review2dToolUI::execTogglePlay_);
    connect(m_ui.ckb_warning, &QCheckBox::clicked, this, &Review2dToolUI::execClickWarning_);
    connect(m_ui.btn_analyse, &QPushButton::clicked, this, &Review2dToolUI::execClickAnalyse_);
    connect(m_ui.btn_next, &QPushButton::clicked, this, &Review2dToolUI::execClickNext_);
    connect(m_timer, &QTimer::timeout, this, &Review2dToolUI::execTimeOut_);
}

QIcon Review2dToolUI::currentIcon() const
{
    return m_ui.btn_analyse->icon();
}

void Review2dToolUI::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit changeIcon(m_ui.btn_analyse->icon());
    emit changeTitle(currentTitle());
    emit changeFixSize(fixedWidth(), fixedHeight() + 40);
}

QString Review2dToolUI::currentTitle() const
{
    return m_ui.btn_analyse->toolTip();
}

void Review2dToolUI::execClickLayer_(int lyrId)
{
    emit changeLayer(lyrId);
    const auto it = std::find(m_layers.begin(), m_layers.end(), lyrId);
    if (it != m_layers.end())
        m_index = size_t(it - m_layers.begin());
}

void Review2dToolUI::execClickOption_(bool checked)
{
    if (checked)
        return;
    if (sender() == m_ui.ckb_area && !m_ui.ckb_poly->isChecked())
        m_ui.ckb_area->setChecked(true);
}

void Review2dToolUI::execClickWarning_(bool checked)
{
    m_ui.lsw_layers->clear();
    std::map<int32_t, LayerReviewEntry*> rows;
    if (!LayerReview::instance().collectWarnings(rows, checked)) {
        MessageDialogUI::showMessage(tr("未查询到突变层数据"), 0, 0);
        return;
    }
    for (const auto& row : rows) {
        auto* item = new QListWidgetItem(m_ui.lsw_layers);
        item->setSizeHint(QSize(100, 34));
        item->setData(Qt::UserRole, row.first);
        auto* widget = new LayerItemToolUI(row.first, row.second, this);
        connect(widget, &LayerItemToolUI::viewLayer, this, &Review2dToolUI::execClickLayer_);
        m_ui.lsw_layers->setItemWidget(item, widget);
    }
}

void Review2dToolUI::execClickAnalyse_()
{
    LayerReviewSettings& settings = LayerReviewSettings::instance();
    settings.areaCheck = m_ui.ckb_area->isChecked();
    settings.maxAreaStep = float(m_ui.spb_area_err->value());
    settings.countCheck = m_ui.ckb_poly->isChecked();
    settings.minArea = float(m_ui.spb_poly_min->value());
    // A refused start (another job runs) leaves the old results and the list as they are.
    if (!LayerReview::instance().start(tr("正在分析可能存在突变的层数据")))
        return;
    m_layers.clear();
    m_index = 0;
    // The modal progress window normally returns only after the job; without one the results
    // must still not be read while the workers write them.
    while (gf_backgroundJobRunning())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    showAnalysis();
}

void Review2dToolUI::showAnalysis()
{
    execClickWarning_(m_ui.ckb_warning->isChecked());
    std::vector<int32_t> layers;
    LayerReview::instance().collectVisitLayers(layers);
    m_layers.assign(layers.begin(), layers.end());
    m_index = 0;
}

bool Review2dToolUI::showNextInList()
{
    if (m_index >= m_layers.size())
        return false;
    emit changeLayer(m_layers[m_index]);
    ++m_index;
    return true;
}

void Review2dToolUI::execClickNext_()
{
    showNextInList();
}

void Review2dToolUI::execTogglePlay_(bool checked)
{
    if (checked) {
        gf_setButtonIcon(m_ui.btn_play, QStringLiteral("pause"), 24);
        if (m_index >= m_layers.size())
            m_index = 0;
        m_timer->start(kPlayIntervalMs);
    } else {
        m_timer->stop();
        gf_setButtonIcon(m_ui.btn_play, QStringLiteral("play"), 24);
    }
}

void Review2dToolUI::execTimeOut_()
{
    if (!showNextInList())
        m_ui.btn_play->setChecked(false);
}

void Review2dToolUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        applyFormTexts();
        initTexts();
        return;
    }
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QWidget::changeEvent(event);
}
