#pragma once

// Finds widgets that one layout places side by side and that still lie over each other: a layout
// squeezed below the minimum of its items (a fixed height too tall for the frame) lets a widget
// keep its own size and cover the next. Widgets placed by hand (overlays on a view, a floating
// tool frame) are no layout's items and are left alone.

#include <QLayout>
#include <QRect>
#include <QWidget>

#include <vector>

namespace app_test {

struct WidgetOverlap {
    const QWidget* first = nullptr;
    const QWidget* second = nullptr;
    QRect common; // in the parent's coordinates
};

// Whether the layout or one of the layouts nested in it holds the widget as an item.
inline bool gf_layoutHolds(const QLayout* layout, const QWidget* w)
{
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || gf_layoutHolds(item->layout(), w))
            return true;
    }
    return false;
}

// The shown (not hidden) children of each widget under root, root included, that its layout
// holds and that share more than a pixel of width and of height, in child order. Windows and
// their children are skipped (they are no part of root's face).
inline std::vector<WidgetOverlap> gf_overlappingSiblings(const QWidget* root)
{
    std::vector<WidgetOverlap> out;
    std::vector<const QWidget*> shown;
    for (QObject* o : root->children()) {
        if (!o->isWidgetType())
            continue;
        auto* w = static_cast<const QWidget*>(o);
        if (w->isWindow() || w->isHidden())
            continue;
        if (!w->geometry().isEmpty() && gf_layoutHolds(root->layout(), w))
            shown.push_back(w);
        const auto below = gf_overlappingSiblings(w);
        out.insert(out.end(), below.begin(), below.end());
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const QRect common = shown[i]->geometry() & shown[j]->geometry();
            if (common.width() > 1 && common.height() > 1)
                out.push_back({shown[i], shown[j], common});
        }
    }
    return out;
}

} // namespace app_test
