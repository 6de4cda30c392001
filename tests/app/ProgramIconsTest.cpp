// The program's icons: every name the program asks for is a picture in the compiled resources.
// An icon made from a missing file is not even null (only its pixmaps are) and nothing warns, so
// a button or menu entry silently shows nothing; these tests catch that from the names the code
// itself uses.

#include "MainWindowHarness.h"

#include "params/Parameter.h"
#include "ui/kit/FreedesktopLinkStore.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/panels/Boolean3dFuncUI.h"
#include "ui/views/MenuToolButtonUI.h"
#include "ui/views/MeshTypeCtrlUI.h"

#include <QAbstractButton>
#include <QAction>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QMap>
#include <QTextStream>

using namespace app_test;

namespace {

QString sourceRoot()
{
    return QDir(QStringLiteral(LAM_TEST_DATA "/../..")).absolutePath();
}

bool shows(const QIcon& icon)
{
    return !icon.pixmap(QSize(24, 24)).isNull();
}

// Empty when the picture is there, otherwise a line naming it and who asked.
QString missing(const QString& name, const QString& user)
{
    const QString path = gf_iconResource(name);
    if (QFile::exists(path) && shows(QIcon(path)))
        return QString();
    return QStringLiteral("%1 (%2)\n").arg(name, user);
}

// Names given in place in the sources of the program's windows: ":/icons/<name>.png" paths and
// names handed to the icon helpers as literals.
QMap<QString, QString> literalIconNames()
{
    static const QRegularExpression path(QStringLiteral(":/icons/([A-Za-z0-9_]+)\\.png\""));
    // A line that builds an icon from a name: every literal on it is an icon name.
    static const QRegularExpression user(QStringLiteral("gf_iconResource\\(|iconNamed\\(|resourceIcon\\(|gf_setButtonIcon\\("));
    static const QRegularExpression literal(QStringLiteral("QStringLiteral\\(\"([^\"]*)\"\\)"));
    QMap<QString, QString> names;
    for (const char* folder : {"app", "ui"}) {
        QDirIterator it(sourceRoot() + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString where = QDir(sourceRoot()).relativeFilePath(file.fileName());
            QTextStream in(&file);
            for (int line = 1; !in.atEnd(); ++line) {
                const QString text = in.readLine();
                for (auto m = path.globalMatch(text); m.hasNext();)
                    names.insert(m.next().captured(1), where + QLatin1Char(':') + QString::number(line));
                if (!user.match(text).hasMatch())
                    continue;
                for (auto m = literal.globalMatch(text); m.hasNext();) {
                    const QString name = m.next().captured(1);
                    // "" is "no icon"; a %1 pattern is filled elsewhere.
                    if (!name.isEmpty() && !name.contains(QLatin1Char('%')))
                        names.insert(name, where + QLatin1Char(':') + QString::number(line));
                }
            }
        }
    }
    return names;
}

class ProgramIcons : public MainWindowTest {};

} // namespace

TEST(ProgramIconResources, EveryListedPictureIsCompiledIn)
{
    QFile qrc(sourceRoot() + QStringLiteral("/resources/laminora_icons.qrc"));
    ASSERT_TRUE(qrc.open(QIODevice::ReadOnly));
    static const QRegularExpression file(QStringLiteral("<file>icons/([A-Za-z0-9_]+)\\.png</file>"));
    QString absent;
    int listed = 0;
    for (auto m = file.globalMatch(QString::fromUtf8(qrc.readAll())); m.hasNext(); ++listed)
        absent += missing(m.next().captured(1), QStringLiteral("laminora_icons.qrc"));
    EXPECT_GT(listed, 100);
    EXPECT_TRUE(absent.isEmpty()) << qPrintable(absent);
}

TEST(ProgramIconResources, NamesOfTheProgramsTablesArePictures)
{
    QString absent;
    for (int type = 0; type < 22; ++type)
        if (*gf_paramIconName(type))
            absent += missing(QLatin1String(gf_paramIconName(type)), QStringLiteral("parameter type %1").arg(type));
    for (int type = 0; type < 8; ++type)
        if (*gf_meshTypeIcon(type))
            absent += missing(QLatin1String(gf_meshTypeIcon(type)), QStringLiteral("mesh type %1").arg(type));
    for (int kind = BtnOk; kind <= BtnStop; ++kind) {
        const QString name = gf_buttonIconName(static_cast<ButtonKind>(kind));
        if (!name.isEmpty())
            absent += missing(name, QStringLiteral("button kind %1").arg(kind));
    }
    for (int type = 0; type < 3; ++type)
        absent += missing(QLatin1String(MessageDialogUI::iconName(type)), QStringLiteral("message type %1").arg(type));
    for (int index = 0; index < 4; ++index)
        absent += missing(FreedesktopLinkStore::kindIconName(index), QStringLiteral("file kind %1").arg(index));
    for (int tool = 0; tool < 4; ++tool) {
        QString icon, text;
        Boolean3dFuncUI::toolIconText(icon, text, tool);
        absent += missing(icon, QStringLiteral("tool kind %1").arg(tool));
    }
    EXPECT_TRUE(absent.isEmpty()) << qPrintable(absent);
}

TEST(ProgramIconResources, NamesWrittenInTheSourcesArePictures)
{
    const QMap<QString, QString> names = literalIconNames();
    // The scan must see the sources: a few names that are certainly there.
    for (const char* known : {"file_open", "part_spilt", "play", "eye_show"})
        EXPECT_TRUE(names.contains(QLatin1String(known))) << known;
    QString absent;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        absent += missing(it.key(), it.value());
    EXPECT_TRUE(absent.isEmpty()) << qPrintable(absent);
}

TEST_F(ProgramIcons, ActionsStripAndToolChoosersShowTheirPictures)
{
    LaminoraUI* window = build();
    QStringList blank;
    for (QAction* a : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
        if (a->objectName().startsWith(QLatin1String("actn_")) && !shows(a->icon()))
            blank << a->objectName();
    // The part tree's context menu.
    QWidget* parts = window->findChild<QWidget*>(QStringLiteral("trw_ctrl_parts"));
    ASSERT_NE(parts, nullptr);
    const QList<QAction*> rowActions = parts->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_EQ(rowActions.size(), 12);
    for (int i = 0; i < rowActions.size(); ++i)
        if (!shows(rowActions[i]->icon()))
            blank << QStringLiteral("trw_ctrl_parts/%1").arg(i);
    for (MenuToolButtonUI* menu : window->findChildren<MenuToolButtonUI*>())
        for (QAction* entry : menu->menu()->actions())
            if (!shows(entry->icon()))
                blank << menu->objectName() + QLatin1Char('/') + entry->whatsThis();
    // Rows of buttons whose pictures come from the strip and the tools' tables. The left strip's
    // dock and play buttons are left out: they take theirs from the shown tool and the playing
    // state later.
    const char* const rows[] = {"wgt_tool_menu", "wgt_left", "tab_place", "tab_geom", "tab_edit", "tab_make",
                                "tab_bool", "tab_copy", "gpb_menu", "tab_tool_dntl3d", "wgt_crown", "wgt_estage",
                                "wgt_scaffold", "wgt_hide_tools", "tab_move3d", "tab_rotate"};
    int buttons = 0;
    for (const char* row : rows) {
        const QList<QWidget*> holders = window->findChildren<QWidget*>(QLatin1String(row));
        EXPECT_FALSE(holders.isEmpty()) << row;
        for (QWidget* holder : holders)
            for (QAbstractButton* b : holder->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (b->objectName() == QLatin1String("btn_left_dock") || b->objectName() == QLatin1String("btn_left_play2d"))
                    continue;
                ++buttons;
                if (!shows(b->icon()))
                    blank << QLatin1String(row) + QLatin1Char('/') + b->objectName();
            }
    }
    EXPECT_GT(buttons, 80);
    EXPECT_TRUE(blank.isEmpty()) << qPrintable(blank.join(QLatin1Char(' ')));
}
