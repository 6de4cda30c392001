/*
 * Builds the Qt style sheets of the program's widgets and caches each finished text under a string
 * key. A getter hands its key and a build function to gf_cachedStyleSheet, which derives the
 * selector from the key, runs the function on a fresh StyleSheetBuilder and stores the text. The
 * build functions share one palette and a few helpers for common states. applicationStyleSheet
 * joins the sheets of the basic widgets into one text. The cache has no lock, so requests belong
 * on one thread.
 */
#include "ui/kit/StyleSheets.h"

#include "foundation/DateUnitColor.h"
#include "ui/kit/KitIcons.h"

#include <utility>
#include <vector>

namespace {

struct CachedSheet {
    QString key;
    // Empty means not built yet; a build that writes nothing is therefore run again at the next
    // request.
    QString sheet;
};

// Kept in order of first request; lookups walk from the front.
std::vector<CachedSheet>& sheetCache()
{
    static std::vector<CachedSheet> cache;
    return cache;
}

// The palette.
const QString kText = QStringLiteral("#000000");
const QString kSecondary = QStringLiteral("#505050");
const QString kLabel = QStringLiteral("#646464");
const QString kFrame = QStringLiteral("#808080");
const QString kFace = QStringLiteral("#c0c0c0");
const QString kPanel = QStringLiteral("#dcdcdc");
const QString kPale = QStringLiteral("#f0f0f0");
const QString kWhite = QStringLiteral("#ffffff");
const QString kAccent = QStringLiteral("#1480ff");
const QString kTransparent = QStringLiteral("transparent");
const QString kLightBlue = QStringLiteral("lightblue");

// States take the same path as sub-controls and so get two colons too, as in QPushButton::hover{.
void beginState(StyleSheetBuilder& b, const char* state)
{
    b.beginSubRule(QLatin1String(state));
}

// The checked look shared by buttons and menu buttons.
void addCheckedRule(StyleSheetBuilder& b)
{
    beginState(b, "checked");
    b.addBackground(kWhite);
    b.addColor(kAccent);
    // Radius 0 writes no border-radius, so the rounding from the widget's base rule stays in
    // force.
    b.addBorder(2, 0, kAccent, QString());
    b.endRule();
}

// Hover and selection of list and tree items.
void addItemRules(StyleSheetBuilder& b)
{
    b.beginSubRule(QStringLiteral("item"));
    // An invisible border of 1px reserves the space, so hover and selection can show a frame
    // without moving the item's content.
    b.addBorder(1, 2, kTransparent, QString());
    b.endRule();
    for (const char* state : {"hover", "selected"}) {
        b.beginSubStateRule(QStringLiteral("item"), QLatin1String(state));
        b.addBackground(kLightBlue);
        // Width -1 writes just border-color:#1480ff; and keeps the 1px line of the item rule.
        b.addBorder(-1, 0, kAccent, QString());
        b.endRule();
    }
}

// The suffix must start with "_", where gf_cachedStyleSheet cuts the key, and className must hold
// no "_" of its own, or the selector would end too early.
QString keyed(const QString& className, const char* suffix)
{
    return className + QLatin1String(suffix);
}

} // namespace

// The key names the cache entry, and its part before the first "_" is the selector: "QGroupBox_2"
// styles QGroupBox, "QMenu" is used whole. This lets one widget class have several sheets. Once a
// key has its text, build is not called for it again until the cache is cleared, so a key must
// always stand for the same rules.
QString gf_cachedStyleSheet(const QString& key, const StyleSheetBuildFn& build)
{
    std::vector<CachedSheet>& cache = sheetCache();
    auto it = cache.begin();
    while (it != cache.end() && it->key != key)
        ++it;
    if (it == cache.end()) {
        cache.push_back({key, QString()});
        // push_back may move the entries, so the iterator is taken anew.
        it = cache.end() - 1;
    }
    if (it->sheet.isEmpty()) {
        const int cut = key.indexOf(QLatin1Char('_'));
        StyleSheetBuilder b(cut < 0 ? key : key.left(cut));
        // The iterator is held across this call, so a build function must neither request another
        // cached sheet nor clear the cache; both can invalidate it.
        if (build)
            build(b);
        it->sheet = b.sheet;
    }
    return it->sheet;
}

void gf_clearStyleSheetCache()
{
    // Texts handed out earlier are QString copies and stay valid; widgets keep the sheet they were
    // given until another is set.
    sheetCache().clear();
}

// Among rules of equal weight the later one wins. An enabled button under the mouse matches both
// enabled and hover, so hover must follow; checked comes last so that a checked button keeps its
// 2px accent border while hovered.
void buildButtonSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addBorderRgb(1, 3, 160, 160, 160);
    b.addColor(kText);
    b.endRule();
    beginState(b, "enabled");
    b.addBackground(kFace);
    b.endRule();
    beginState(b, "disabled");
    b.addBackground(kPanel);
    b.addColor(kSecondary);
    b.endRule();
    beginState(b, "hover");
    b.addBackground(kWhite);
    b.addColor(kAccent);
    b.addBorder(1, 0, kSecondary, QString());
    b.endRule();
    addCheckedRule(b);
}

void buildCheckSheet(StyleSheetBuilder& b)
{
    // No background: the style draws the box's outline from the window colour, which a
    // transparent background makes transparent too, so an unchecked box would not show. A check
    // box paints no background of its own anyway.
    b.beginRule();
    // Width 0 still lets the radius through: border:none;border-radius:2px;.
    b.addBorder(0, 2, QString(), QString());
    b.addColor(kText);
    b.endRule();
    beginState(b, "hover");
    b.addBackground(kWhite);
    b.addColor(kAccent);
    b.endRule();
    beginState(b, "checked");
    b.addColor(kAccent);
    b.endRule();
    // Placed after checked, so a box that is both checked and disabled shows the grey text instead
    // of the accent colour.
    beginState(b, "disabled");
    b.addColor(kSecondary);
    b.endRule();
}

// Serves line edits and spin boxes alike; largeFont adds Arial at 24px to the base rule, and the
// state rules leave the font alone.
void buildEditSheet(StyleSheetBuilder& b, bool largeFont)
{
    b.beginRule();
    b.addColor(kText);
    if (largeFont)
        b.addFont(gf_styleWord(0), 24);
    b.endRule();
    for (const char* state : {"disabled", "read-only"}) {
        beginState(b, state);
        b.addBackground(kPale);
        b.addColor(kSecondary);
        b.endRule();
    }
    // Follows read-only, so a read-only field with the focus gets accent text on the pale
    // background of the rule before.
    beginState(b, "focus");
    b.addColor(kAccent);
    b.endRule();
}

void buildSliderSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addBorder(0, 2, QString(), QString());
    b.endRule();
    b.beginSubRule(QStringLiteral("handle"));
    b.addBackground(kSecondary);
    // A negative width with a positive radius writes border-radius:2px; alone, so the empty colour
    // is never used.
    b.addBorder(-1, 2, QString(), QString());
    b.endRule();
    b.beginSubStateRule(QStringLiteral("handle"), QStringLiteral("hover"));
    b.addBackground(kAccent);
    b.endRule();
    // sub-page and add-page are Qt's names for the groove's two parts on either side of the
    // handle.
    b.beginSubRule(QStringLiteral("sub-page"));
    b.addBackground(gf_colorHexText(160, 160, 160));
    b.addBorder(-1, 2, QString(), QString());
    b.endRule();
    b.beginSubRule(QStringLiteral("add-page"));
    b.addBackground(kPale);
    b.addBorderRgb(1, 2, 160, 160, 160);
    b.endRule();
}

void buildLabelSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    // Lets the colour of whatever lies behind the label show through.
    b.addBackground(kTransparent);
    b.addBorder(0, 0, QString(), QString());
    b.addColor(kLabel);
    b.endRule();
}

void buildLcdSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addColor(kSecondary);
    b.addBorderRgb(1, 2, 128, 128, 128);
    b.endRule();
}

void buildTransparentButtonSheet(StyleSheetBuilder& b, const QString& textColour, const QString& hoverColour)
{
    b.beginRule();
    b.addBackground(kTransparent);
    b.addColor(textColour);
    // Transparent but 1px wide: the hover rule then only recolours the line, and the button does
    // not change size under the mouse.
    b.addBorder(1, 3, kTransparent, QString());
    b.endRule();
    beginState(b, "hover");
    b.addBackground(kWhite);
    b.addColor(hoverColour);
    b.addBorder(-1, 0, kFrame, QString());
    b.endRule();
}

void buildFlatSheet(StyleSheetBuilder& b)
{
    buildTransparentButtonSheet(b, kLabel, kAccent);
}

// The text is transparent until the mouse is over the button, then turns #505050. The button keeps
// its place in the layout all the time.
void buildHiddenSheet(StyleSheetBuilder& b)
{
    buildTransparentButtonSheet(b, kTransparent, kSecondary);
}

void buildLineSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addColor(kFrame);
    b.endRule();
}

// The variant is the top margin in ex and also decides the title's place: 2 gives margin-top:2ex;
// and a shifted title, 0 gives no margin and leaves the title at its default position.
void buildGroupBoxSheet(StyleSheetBuilder& b, unsigned variant)
{
    b.beginRule();
    b.addBorderRgb(1, 3, 128, 128, 128);
    b.addBackground(kPanel);
    b.addProperty(QStringLiteral("margin-top"), QStringLiteral("%1ex").arg(variant));
    b.addColor(kSecondary);
    b.endRule();
    addGroupBoxTitleRule(b, 80, 80, 80, variant > 0);
}

void addGroupBoxTitleRule(StyleSheetBuilder& b, int red, int green, int blue, bool offset)
{
    b.beginSubRule(QStringLiteral("title"));
    b.addColor(gf_colorHexText(red, green, blue));
    // Counting from the margin puts the title into the strip that margin-top opened above the
    // frame; position:relative makes left:10px a shift from its normal place.
    if (offset) {
        b.addProperty(QStringLiteral("subcontrol-origin"), QStringLiteral("margin"));
        b.addProperty(QStringLiteral("position"), QStringLiteral("relative"));
        b.addProperty(QStringLiteral("left"), QStringLiteral("10px"));
    }
    b.endRule();
}

void buildListSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addBackground(kTransparent);
    b.addBorderRgb(1, 2, 128, 128, 128);
    b.endRule();
    beginState(b, "hover");
    b.addBackground(kPale);
    // Recolours the frame only; its 1px width and 2px radius come from the base rule.
    b.addBorder(-1, 0, kAccent, QString());
    b.endRule();
    addItemRules(b);
}

void buildTreeSheet(StyleSheetBuilder& b)
{
    // The list rules are written with this builder's selector, so under the key "QTreeWidget" they
    // apply to trees.
    buildListSheet(b);
    const QString branch = QStringLiteral("branch");
    // A leading "!" negates a state. The first rule covers branch cells away from the item, the
    // other two the cell beside an item without children, with or without further siblings. The
    // cell beside an item that has children matches none of them and gets no image here.
    addBranchRule(b, {branch, QStringLiteral("has-siblings"), QStringLiteral("!adjoins-item")}, QStringLiteral("tree2"));
    addBranchRule(b, {branch, QStringLiteral("!has-children"), QStringLiteral("has-siblings"), QStringLiteral("adjoins-item")},
                  QStringLiteral("tree1"));
    addBranchRule(b, {branch, QStringLiteral("!has-children"), QStringLiteral("!has-siblings"), QStringLiteral("adjoins-item")},
                  QStringLiteral("tree3"));
}

void addBranchRule(StyleSheetBuilder& b, const QStringList& states, const QString& iconName)
{
    b.beginPseudoRule(states);
    // The empty colour is dropped, which leaves border-image:none;, and the line picture then
    // comes from the image property.
    b.addBorder(-1, 0, QString(), gf_styleWord(2));
    b.addProperty(gf_styleWord(1), QStringLiteral("url(%1)").arg(gf_iconResource(iconName)));
    b.endRule();
}

void buildMenuButtonSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addBackground(kFrame);
    b.addBorder(0, 5, QString(), QString());
    b.addColor(kPale);
    b.endRule();
    addCheckedRule(b);
    // Here hover follows checked, the reverse of buildButtonSheet: a checked button under the
    // mouse swaps its accent border for #a0a0a0 but keeps the white background and accent text.
    beginState(b, "hover");
    b.addBorderRgb(2, 0, 160, 160, 160);
    b.endRule();
}

void buildMenuSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addBackground(kPanel);
    b.addPadding(2, 5, 5);
    b.endRule();
    b.beginSubRule(QStringLiteral("item"));
    // The right value comes before the left one, so the wider 30px are on the left.
    b.addPadding(2, 20, 30);
    b.addBorder(-1, 2, QString(), QString());
    b.endRule();
    b.beginSubStateRule(QStringLiteral("item"), QStringLiteral("selected"));
    b.addBackground(kPale);
    b.addColor(kAccent);
    b.endRule();
    // Background and colour match the selected rule; the border is what still tells a checked item
    // apart while it is selected.
    b.beginSubStateRule(QStringLiteral("item"), QStringLiteral("checked"));
    b.addBackground(kPale);
    b.addBorder(1, 0, kAccent, QString());
    b.addColor(kAccent);
    b.endRule();
    b.beginSubStateRule(QStringLiteral("icon"), QStringLiteral("checked"));
    b.addBorder(1, 0, kAccent, QString());
    b.endRule();
}

void buildProgressBarSheet(StyleSheetBuilder& b)
{
    b.beginRule();
    b.addColor(kSecondary);
    b.addBackground(kPanel);
    b.addFont(gf_styleWord(0), 24);
    b.addBorderRgb(1, 2, 128, 128, 128);
    b.endRule();
    // The chunk is the filled part of the bar; its rule writes no border line, only the 2px
    // rounding.
    b.beginSubRule(QStringLiteral("chunk"));
    b.addBackground(gf_colorHexText(176, 176, 176));
    b.addBorder(-1, 2, QString(), QString());
    b.endRule();
}

// Each part starts with its own class name, so joining them needs no separator. Lists, trees,
// menus, group boxes and progress bars are not included; their sheets come from the getters below.
QString applicationStyleSheet()
{
    const auto plainEdit = [](StyleSheetBuilder& b) { buildEditSheet(b, false); };
    const auto largeEdit = [](StyleSheetBuilder& b) { buildEditSheet(b, true); };
    QString sheet;
    sheet += gf_cachedStyleSheet(QStringLiteral("QPushButton"), buildButtonSheet);
    sheet += gf_cachedStyleSheet(QStringLiteral("QToolButton"), buildButtonSheet);
    sheet += gf_cachedStyleSheet(QStringLiteral("QRadioButton"), buildCheckSheet);
    sheet += gf_cachedStyleSheet(QStringLiteral("QCheckBox"), buildCheckSheet);
    sheet += gf_cachedStyleSheet(QStringLiteral("QLineEdit"), plainEdit);
    sheet += gf_cachedStyleSheet(QStringLiteral("QSpinBox"), largeEdit);
    sheet += gf_cachedStyleSheet(QStringLiteral("QDoubleSpinBox"), largeEdit);
    sheet += gf_cachedStyleSheet(QStringLiteral("QSlider"), buildSliderSheet);
    sheet += gf_cachedStyleSheet(QStringLiteral("QLabel"), buildLabelSheet);
    sheet += gf_cachedStyleSheet(QStringLiteral("QLCDNumber"), buildLcdSheet);
    return sheet;
}

QString gf_flatStyleSheet(const QString& className)
{
    return gf_cachedStyleSheet(keyed(className, "_flat"), buildFlatSheet);
}

QString gf_lineStyleSheet()
{
    // The suffix keeps this entry apart; the rule itself is written for QFrame.
    return gf_cachedStyleSheet(QStringLiteral("QFrame_line"), buildLineSheet);
}

QString gf_groupBoxStyleSheet(unsigned variant)
{
    // The variant is part of the key, so each margin has its own entry. The lambda runs during
    // this call at the latest and is not stored.
    return gf_cachedStyleSheet(QStringLiteral("QGroupBox_%1").arg(variant),
                               [variant](StyleSheetBuilder& b) { buildGroupBoxSheet(b, variant); });
}

QString gf_hiddenStyleSheet(const QString& className)
{
    return gf_cachedStyleSheet(keyed(className, "_hide"), buildHiddenSheet);
}

// The key supplies the selector too, so it must begin with the class name, optionally followed by
// "_" and a suffix. Plain "QLineEdit" shares its entry with applicationStyleSheet, which builds
// the same rules.
QString gf_lineEditStyleSheet(const QString& key)
{
    return gf_cachedStyleSheet(key, [](StyleSheetBuilder& b) { buildEditSheet(b, false); });
}

QString gf_listWidgetStyleSheet()
{
    return gf_cachedStyleSheet(QStringLiteral("QListWidget"), buildListSheet);
}

QString gf_menuButtonStyleSheet(const QString& className)
{
    return gf_cachedStyleSheet(keyed(className, "_menu"), buildMenuButtonSheet);
}

QString gf_menuStyleSheet()
{
    return gf_cachedStyleSheet(QStringLiteral("QMenu"), buildMenuSheet);
}

QString gf_progressBarStyleSheet()
{
    return gf_cachedStyleSheet(QStringLiteral("QProgressBar"), buildProgressBarSheet);
}

QString gf_treeWidgetStyleSheet()
{
    return gf_cachedStyleSheet(QStringLiteral("QTreeWidget"), buildTreeSheet);
}
