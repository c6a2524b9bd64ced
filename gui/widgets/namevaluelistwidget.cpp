/*
 * Fills a fixed grid of labels from a table of rows, one page at a time. In the plain table a
 * change of rows, page or page size ends in calculateList, which sets the scroll range and writes
 * the current page into the labels; createLabels rebuilds the grid when the page size changes. The
 * arrow variant keeps the whole table itself and hands the inner table only the rows of its
 * current page, so the two page sizes must stay equal. Its page count is stored, so countPages has
 * to run after a change of rows or page size and before calculateList.
 */
#include "namevaluelistwidget.h"

#include <QBoxLayout>
#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>

#include "corneredframe.h"
#include "icontextbutton.h"
#include "languagemanager.h"
#include "screengeometrymanager.h"
#include "scrollbar.h"

namespace {

// Space between the columns of a row.
int spacing()
{
    // Computed at the first call and kept from then on, so a later change of the scale does not
    // reach it.
    static const int value = ScreenGeometryManager::getInstance()->scaleX(10);
    return value;
}

const QString IconPrefix = QStringLiteral("icon:");
const QString TextKeyPrefix = QStringLiteral("TXT_");

// A picture of the widget library's own folders: "icons:" or "buttons:"
// and a name that does not climb out of them.
bool isLibraryPicture(const QString &path)
{
    // Two dots in a row are refused anywhere, even inside a plain name such as "icons:a..b.png".
    return (path.startsWith(QLatin1String("icons:")) || path.startsWith(QLatin1String("buttons:"))) &&
           !path.contains(QLatin1String(".."));
}

// Whole pages for the rows, the last one possibly short.
int pagesFor(int rows, int rowsPerPage)
{
    // Rounds up: 11 rows at 5 per page give 2 + 1 = 3 pages, and 0 rows give 0. The divisor must
    // not be 0, which both setMaxEntries ensure by refusing values below 1.
    return rows / rowsPerPage + (rows % rowsPerPage ? 1 : 0);
}

} // namespace

void QWidgetWithResizeSignal::resizeEvent(QResizeEvent *event)
{
    emit resizeWidget(event->size());
}

NameValueListWidget::NameValueListWidget(const QList<ColData> &columns, QWidget *parent)
    : QWidget(parent), m_columns(columns), m_geometry(ScreenGeometryManager::getInstance())
{
    const ScreenGeometryManager &geo = *m_geometry;
    m_frame = new CorneredFrame(this);
    m_frame->setFrameSizes(geo.scaleX(10), 4, 2);
    m_frame->setFrameColor(QColor(101, 176, 202));

    m_scrollBar = new ScrollBar(m_frame);
    m_scrollBar->setValue(0);
    m_scrollBar->setVisible(false);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &NameValueListWidget::valueChanged);

    m_cellArea = new QWidgetWithResizeSignal(m_frame);
    m_frameLayout = new QHBoxLayout(m_frame);
    m_frameLayout->setContentsMargins(geo.scaleX(10), geo.scaleX(5), geo.scaleX(10), geo.scaleX(5));
    m_frameLayout->setSpacing(geo.scaleX(10));
    m_frameLayout->addWidget(m_cellArea, 0);
    m_frameLayout->addWidget(m_scrollBar, 0);
    connect(m_cellArea, &QWidgetWithResizeSignal::resizeWidget, this, &NameValueListWidget::resizeFrameLabels);

    m_cellLayout = new QVBoxLayout(m_cellArea);
    m_cellLayout->setContentsMargins(0, 0, 0, 0);
    // Comes last because it needs the cell area, its layout and the scroll bar.
    createLabels();
}

QLabel *NameValueListWidget::label(int row, int column) const
{
    if (row < 0 || row >= m_labels.size() || column < 0 || column >= m_labels[row].size())
        return nullptr;
    return m_labels[row][column];
}

void NameValueListWidget::setList(const QList<NameValue> &rows)
{
    m_rows = rows;
    calculateList();
}

void NameValueListWidget::setMaxEntries(int rows)
{
    if (rows < 1) {
        qWarning() << "NameValueListWidget::setMaxEntries: ignored" << rows << "rows per page";
        return;
    }
    if (rows == m_rowsPerPage)
        return;
    m_rowsPerPage = rows;
    createLabels();
}

void NameValueListWidget::valueChanged(int)
{
    if (!m_filling)
        calculateList();
}

void NameValueListWidget::resizeFrameLabels(const QSize &size)
{
    const int k = int(m_columns.size());
    if (k == 0)
        return;
    // The gaps between columns are taken off before the percentages apply: 420 wide with three
    // columns and gaps of 10 leaves 400, so a share of 25 becomes 100. The division rounds down,
    // and the stretch at the end of each row takes up what is left.
    const int room = size.width() - (k - 1) * spacing();
    for (const QVector<QLabel *> &row : std::as_const(m_labels))
        for (int i = 0; i < k && i < row.size(); ++i)
            row[i]->setFixedWidth(room * m_columns[i].width / 100);
}

void NameValueListWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->setGeometry(0, 0, width(), height());
}

void NameValueListWidget::createLabels()
{
    // The labels belong to the cell area, not to the row layouts, so deleting the layouts below
    // would leave them alive. They must go first, while m_labels still knows them.
    for (const QVector<QLabel *> &row : std::as_const(m_labels))
        qDeleteAll(row);
    m_labels.clear();
    while (QLayoutItem *item = m_cellLayout->takeAt(0))
        delete item;

    for (int j = 0; j < m_rowsPerPage; ++j) {
        auto *rowLayout = new QHBoxLayout;
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(spacing());
        m_cellLayout->addLayout(rowLayout);
        QVector<QLabel *> labels;
        for (int i = 0; i < m_columns.size(); ++i) {
            const ColData &column = m_columns[i];
            auto *label = new QLabel(m_cellArea);
            label->setTextFormat(Qt::PlainText);
            QFont f(font().family());
            f.setPointSize(column.pointSize);
            label->setFont(f);
            label->setAlignment(Qt::Alignment(column.alignment));
            if (i > 0)
                label->setObjectName(QStringLiteral("Value"));
            rowLayout->addWidget(label);
            labels.append(label);
        }
        rowLayout->addStretch(100);
        m_labels.append(labels);
    }
    // New labels take the column widths of the current cell area at once.
    if (m_cellArea->testAttribute(Qt::WA_Resized))
        resizeFrameLabels(m_cellArea->size());
    calculateList();
}

void NameValueListWidget::calculateList()
{
    const int n = int(m_rows.size());
    const int m = m_rowsPerPage;
    const int pages = pagesFor(n, m);
    // setRange may pull the value back into a shorter range and so emit valueChanged, which would
    // start this method again halfway through. The flag makes valueChanged ignore that; the fill
    // below uses the corrected value anyway.
    m_filling = true;
    m_scrollBar->setVisible(m < n);
    m_scrollBar->setSingleStep(1);
    m_scrollBar->setPageStep(1);
    m_scrollBar->setRange(0, std::max(0, pages - 1));
    m_filling = false;

    // The scroll value counts pages, not rows. With 12 rows, 5 per page and value 2, first is 10:
    // rows 10 and 11 are shown and the other three labels are cleared.
    const int first = m_scrollBar->value() * m;
    for (int j = 0; j < m_labels.size(); ++j) {
        const int r = first + j;
        for (int i = 0; i < m_labels[j].size(); ++i) {
            QLabel *label = m_labels[j][i];
            if (r >= n) {
                label->clear();
                continue;
            }
            // value(i) yields an empty text for a row with fewer cells than columns.
            showCell(label, m_rows[r].values.value(i));
        }
    }
}

void NameValueListWidget::showCell(QLabel *label, const QString &text) const
{
    if (text.startsWith(IconPrefix)) {
        // What remains carries its own search prefix: "icon:icons:ok.png" becomes "icons:ok.png".
        const QString path = text.mid(IconPrefix.size());
        if (isLibraryPicture(path)) {
            label->setPixmap(QPixmap(path)); // a missing picture shows nothing
            return;
        }
        label->setText(text);
        return;
    }
    // A picture shown before would stay beside an unchanged empty text.
    if (!label->pixmap().isNull())
        label->clear();
    // The whole text, prefix included, is the key that is looked up.
    if (text.startsWith(TextKeyPrefix)) {
        label->setText(LanguageManager::getInstance()->translateCommon(text));
        return;
    }
    label->setText(text);
}

NameValueListWithNextButton::NameValueListWithNextButton(const QList<ColData> &columns, QWidget *parent)
    : QWidget(parent)
{
    m_left = new IconTextButton(this, false);
    m_left->setIcon(arrowButtonIcon(QStringLiteral("LEFT")));
    // The ids 0 and 1 are the ones buttonClicked tells the arrows apart by.
    m_group.addButton(m_left, 0);
    m_list = new NameValueListWidget(columns, this);
    m_list->setMaxEntries(m_rowsPerPage);
    m_right = new IconTextButton(this, false);
    m_right->setIcon(arrowButtonIcon(QStringLiteral("RIGHT")));
    // The size of this one picture lays out both arrows in resizeEvent.
    m_arrowSize = QPixmap(QStringLiteral("buttons:ARROW_RIGHT_ACTIVE.PNG")).size();
    m_group.addButton(m_right, 1);
    connect(&m_group, &QButtonGroup::idClicked, this, &NameValueListWithNextButton::buttonClicked);
    // An empty table has no pages: no arrows until there are two.
    m_left->hide();
    m_right->hide();
}

void NameValueListWithNextButton::countPages()
{
    m_pageCount = pagesFor(int(m_rows.size()), m_rowsPerPage);
}

void NameValueListWithNextButton::setList(const QList<NameValue> &rows)
{
    m_rows = rows;
    countPages();
    calculateList();
}

void NameValueListWithNextButton::setMaxEntries(int rows)
{
    if (rows < 1) {
        qWarning() << "NameValueListWithNextButton::setMaxEntries: ignored" << rows << "rows per page";
        return;
    }
    if (rows == m_rowsPerPage)
        return;
    m_page = 0;
    m_rowsPerPage = rows;
    countPages();
    // The inner table gets its page size before calculateList hands it the new page. The other way
    // round, 10 rows given to a table still at 5 would first be split over two pages of its own,
    // with its scroll bar shown.
    m_list->setMaxEntries(rows);
    calculateList();
}

void NameValueListWithNextButton::buttonClicked(int id)
{
    if (id == 0)
        buttonLeftClicked();
    else if (id == 1)
        buttonRightClicked();
}

void NameValueListWithNextButton::buttonLeftClicked()
{
    qDebug() << "void NameValueListWithNextButton::buttonLeftClicked()";
    // May step to -1 here; calculateList brings the page back into range.
    --m_page;
    calculateList();
}

void NameValueListWithNextButton::buttonRightClicked()
{
    qDebug() << "void NameValueListWithNextButton::buttonRightClicked()";
    ++m_page;
    calculateList();
}

void NameValueListWithNextButton::calculateList()
{
    static const char *const Signature = "void NameValueListWithNextButton::calculateList()";
    // The outer max matters for an empty table: with 0 pages, min(0, -1) is -1, and max lifts it
    // to 0. It also moves the page back when a new table is shorter, for example from page 4 to
    // page 1 when only two pages are left.
    m_page = std::max(0, std::min(m_page, m_pageCount - 1));
    qDebug().noquote().nospace() << Signature << " we have " << m_pageCount << " pages. actual page=" << m_page;
    const bool paged = m_pageCount >= 2;
    m_left->setVisible(paged);
    m_right->setVisible(paged);

    m_pageRows.clear();
    // Page 2 at 5 rows per page starts at row 10; the loop stops at the end of the table, so the
    // last page may be short. With no more than one page of rows, the inner table keeps its scroll
    // bar hidden.
    const int first = m_page * m_rowsPerPage;
    for (int r = first; r < m_rows.size() && r < first + m_rowsPerPage; ++r) {
        qDebug().noquote().nospace() << Signature << " adding entry " << r << " to view.";
        m_pageRows.append(m_rows[r]);
    }
    m_list->setList(m_pageRows);
    // Without pages both conditions fail (0 > 0 and 0 < -1), so both arrows are disabled.
    m_left->setEnabled(m_page > 0);
    m_right->setEnabled(m_page < m_pageCount - 1);
}

void NameValueListWithNextButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Each side takes two arrow widths: half a width of space, the picture and another half. With
    // arrows 60 wide in a width of 800, the pictures lie at 30 to 90 and 710 to 770, and the list
    // between 120 and 680.
    const int w = m_arrowSize.width();
    const int h = m_arrowSize.height();
    const int top = height() / 2 - h / 2;
    // Each arrow's touch target is at least the layout's smallest button,
    // around the place of its picture; the list keeps its room.
    m_left->setGeometry(touchTargetAround(QRect(w / 2, top, w, h)));
    m_right->setGeometry(touchTargetAround(QRect(width() - w - w / 2, top, w, h)));
    m_list->setGeometry(2 * w, 0, width() - 4 * w, height());
}
