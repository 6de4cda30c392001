#pragma once

// The export page of the docked tool. So far it holds the export kind the docked tool chooses
// (parts, slices or parameter sets) and its close button; the file types, format options and
// the exports themselves are not built yet. GUI thread only.

#include <QWidget>

class QPushButton;
class QVBoxLayout;

class ExportDockUI : public QWidget {
    Q_OBJECT

public:
    enum class Page { Part, Param };

    explicit ExportDockUI(QWidget* parent = nullptr);

    // Part export (true) or slice export (false) on the part page; announces the new size.
    void setPartMode(bool part);
    void showParamPage();

    bool partMode() const { return m_partMode; }
    Page page() const { return m_page; }
    QSize sizeHint() const override;

    QPushButton* btn_close = nullptr;

signals:
    void updateDock(bool checked = true);

private:
    bool m_partMode = true;
    Page m_page = Page::Part;
};
