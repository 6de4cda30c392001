#pragma once
// Batch copies of a slice plan: the user gives the number of copies N and, for chosen scan
// settings of the part, up-skin and down-skin regions, N values each; copy i is the template
// with every list's i-th value written in, named after the template with the i-th suffix.
// A process-wide window owned by the parameter dialog. GUI thread only.
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <map>

class QCloseEvent;
class QListWidgetItem;

namespace bvk {
class Parameter;
}
namespace Ui {
class ProcessParamCopyUI;
}

class ProcessParamCopyUI : public QWidget {
    Q_OBJECT
public:
    // Kind ids are region * 256 + item; item 1 (the name suffix) has no region.
    enum : int { SuffixKind = 1 };

    // The window, made hidden on first use with parent (the parameter dialog).
    static ProcessParamCopyUI* instance(QWidget* parent);
    ~ProcessParamCopyUI() override;

    // Starts a new batch on the template and shows the window; null hides it. N stays.
    void setSource(bvk::Parameter* source);
    // Item 1 is the name suffix; items 2 to 9 the region text and the setting; others the region.
    static QString dataKindText(int region, int item);
    // Letters (any script), digits, "-", "." and "+" form the values; everything else parts
    // them. True when there are count values.
    static bool splitDataText(QStringList& out, const QString& text, int count);
    void refreshList();
    void clearAll();

    int copyCount() const { return m_count; }
    const std::map<uint16_t, QStringList>& dataLists() const { return m_data; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void execChangeCount_(int count);
    void execClickAdd_();
    void execClickDel_();
    void execClickOkay_();
    void execShowData_(QListWidgetItem* item);

private:
    explicit ProcessParamCopyUI(QWidget* parent);
    void updateTexts();

    Ui::ProcessParamCopyUI* ui;
    int m_count = 1;
    std::map<uint16_t, QStringList> m_data;
    bvk::Parameter* m_source = nullptr;
};
