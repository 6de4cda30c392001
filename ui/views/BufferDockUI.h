#pragma once

// The slice-buffer page of the docked tool: one row per job folder of the slice cache, and the
// button that hands the chosen job to the main window for loading. The rows point into the
// dock's own entry list (the cache manager's cleaning rebuilds its list on its own thread at any
// time), so they are dropped whenever the dock empties it. GUI thread only.

#include "slicing/SliceBufferEntry.h"

#include <QWidget>

#include <list>

class QLabel;
class QListWidget;
class QPushButton;

// One row: state icon, date, part count and size of one cache entry; the details button shows
// the entry's summary for 9 seconds. The entry is not owned; null shows nothing.
class BuffItemDockUI : public QWidget {
    Q_OBJECT

public:
    explicit BuffItemDockUI(SliceBufferEntry* entry, QWidget* parent = nullptr);

    SliceBufferEntry* entry() const { return m_entry; }
    void showState();
    // The summary text the details button shows; empty for a null or empty entry.
    static QString infoText(const SliceBufferEntry& entry);

    QLabel* lbl_state = nullptr;
    QLabel* label = nullptr;
    QLabel* lbl_date = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* lbl_parts = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* lbl_size = nullptr;
    QPushButton* btn_info = nullptr;

public slots:
    void execShowInfo_();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setCaptions();

    SliceBufferEntry* m_entry;
};

class BufferDockUI : public QWidget {
    Q_OBJECT

public:
    explicit BufferDockUI(QWidget* parent = nullptr);

    // Drops the rows with the entries, then asks the cache to rescan; the rows come back with
    // buffLoaded().
    void refreshEntries();

    QListWidget* lsw_buffs = nullptr;
    QLabel* label = nullptr;
    QPushButton* btn_load = nullptr;
    QPushButton* btn_close = nullptr;
    // Filled only by the rescan of refreshEntries; the rows and loadBuffer point into it.
    std::list<SliceBufferEntry> entries;

signals:
    void closeDock(bool checked = false);
    void loadBuffer(const void* pBuf);

public slots:
    void execShowBuffs_();
    void execClickLoad_();

protected:
    void changeEvent(QEvent* event) override;

private:
    void dressButtons();
};
