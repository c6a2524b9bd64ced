// Tables of text rows in a framed box, a fixed number of rows per page.
//
// NameValueListWidget pages with the touch scroll bar, which is shown only
// when the table is longer than one page; NameValueListWithNextButton
// shows the same table between two large arrow buttons and pages with
// them. Each row is a NameValue (one text per column); each column a
// ColData (alignment, share of the row width in percent, point size).
//
// A cell shows its text as plain text, never as rich text. A text that
// begins with "TXT_" is shown translated (context "TransCommon"). A text
// "icon:" followed by a picture name of the search prefixes "icons:" or
// "buttons:" (without "..") shows that picture; any other "icon:" text is
// shown as it is, so a value from outside cannot load a file.
//
// The value labels (every column but the first) are named "Value" for the
// style sheet.
#pragma once

#include <QButtonGroup>
#include <QList>
#include <QSize>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CorneredFrame;
class IconTextButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class ScreenGeometryManager;
class ScrollBar;

// One column.
struct ColData {
    int alignment; // Qt alignment flags: 129 left, 130 right, 132 centred
    int width;     // share of the row width in percent
    int pointSize; // of the column's font
};

// One row: the cell texts in column order; missing cells are empty.
struct NameValue {
    QStringList values;
};

// A plain widget that reports its new size.
class QWidgetWithResizeSignal : public QWidget {
    Q_OBJECT

public:
    explicit QWidgetWithResizeSignal(QWidget *parent = nullptr) : QWidget(parent) {}

signals:
    void resizeWidget(const QSize &size);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class NameValueListWidget : public QWidget {
    Q_OBJECT

public:
    NameValueListWidget(const QList<ColData> &columns, QWidget *parent);

    // Replaces the table and refills the labels; the page stays as far as
    // the new table has it.
    void setList(const QList<NameValue> &rows);
    // Rows per page (5 at first); rebuilds the labels when it changes. A
    // value below 1 is ignored.
    void setMaxEntries(int rows);
    int maxEntries() const { return m_rowsPerPage; }

    // The parts, for screens that style them and for the tests.
    CorneredFrame *frame() const { return m_frame; }
    ScrollBar *scrollBar() const { return m_scrollBar; }
    QWidgetWithResizeSignal *cellArea() const { return m_cellArea; }
    // The label of a page row and column; null outside the grid.
    QLabel *label(int row, int column) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

protected slots:
    // The scroll bar moved to another page.
    void valueChanged(int ix);
    // Column widths for the cell area's new size.
    void resizeFrameLabels(const QSize &size);

private:
    void createLabels();
    void calculateList();
    void showCell(QLabel *label, const QString &text) const;

    CorneredFrame *m_frame = nullptr;
    ScrollBar *m_scrollBar = nullptr;
    QWidgetWithResizeSignal *m_cellArea = nullptr;
    QHBoxLayout *m_frameLayout = nullptr;
    QVBoxLayout *m_cellLayout = nullptr;
    QList<NameValue> m_rows;
    QVector<QVector<QLabel *>> m_labels;
    QList<ColData> m_columns;
    int m_rowsPerPage = 5;
    ScreenGeometryManager *m_geometry = nullptr;
    bool m_filling = false;
};

class NameValueListWithNextButton : public QWidget {
    Q_OBJECT

public:
    NameValueListWithNextButton(const QList<ColData> &columns, QWidget *parent);

    // Replaces the table; the page stays as far as the new table has it.
    void setList(const QList<NameValue> &rows);
    // Rows per page (5 at first); a change goes back to page 0. A value
    // below 1 is ignored.
    void setMaxEntries(int rows);
    int maxEntries() const { return m_rowsPerPage; }

    int pageCount() const { return m_pageCount; }
    int currentPage() const { return m_page; }
    NameValueListWidget *list() const { return m_list; }
    IconTextButton *leftButton() const { return m_left; }
    IconTextButton *rightButton() const { return m_right; }

protected:
    void resizeEvent(QResizeEvent *event) override;

protected slots:
    void buttonLeftClicked();
    void buttonRightClicked();
    // 0 the left arrow, 1 the right arrow.
    void buttonClicked(int id);

private:
    void calculateList();
    void countPages();

    QList<NameValue> m_rows;
    QList<NameValue> m_pageRows;
    int m_rowsPerPage = 5;
    NameValueListWidget *m_list = nullptr;
    IconTextButton *m_left = nullptr;
    IconTextButton *m_right = nullptr;
    QButtonGroup m_group;
    int m_pageCount = 0;
    int m_page = 0;
    QSize m_arrowSize;
};
