// Input of numbers, dates, times and choices from a list on the touch
// screen: the value is split into parts (one per decimal digit, day, month
// and year, hours and minutes, or one list of choices), each shown in a
// read-only text field with an up arrow above and a down arrow below that
// step through the part's entries, wrapping at both ends. Only one part
// shows its arrows at a time; touching another part's text moves them
// there. Every change rebuilds the value in the record's format and emits
// the record.
#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include "genericvaluerecord.h"

class IconTextButton;
class ScreenGeometryManager;

// One part of a field.
struct FieldDescribe {
    // Dates and times: 1 day tens, 2 day units, 3 month, 4 year, 5 hour
    // tens, 6 hour units, 7 minute tens, 8 minute units, 9 second tens,
    // 10 second units; 0 otherwise.
    int type = 0;
    // 0 spin box, 1 text label.
    quint8 kind = 0;
    // Index of the current entry (so at most 256 entries).
    quint8 pos = 0;
    QStringList entries;
};

struct FieldContainer {
    QList<FieldDescribe *> fields;
};

// The read-only text of a part: a release of the finger reports inFocus().
class LineEdit : public QLineEdit {
    Q_OBJECT

public:
    LineEdit(const QString &text, QWidget *parent);

signals:
    void inFocus();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

class SpinBox : public QWidget {
    Q_OBJECT

public:
    SpinBox(QWidget *parent, QRect rect, FieldDescribe *describe, bool arrowsVisible, QFont *font);
    ~SpinBox() override;

    void reset();
    void outFocus();
    void computeGeometry(QRect rect);

    int pos() const { return m_pos; }
    QString currentText() const { return m_entries.value(m_pos); }
    LineEdit *edit() const { return m_edit; }
    IconTextButton *upButton() const { return m_upButton; }
    IconTextButton *downButton() const { return m_downButton; }
    bool arrowsVisible() const;

public slots:
    virtual void up();
    virtual void down();
    virtual void inFocus();

signals:
    void newValue();

protected:
    void showEvent(QShowEvent *event) override { QWidget::showEvent(event); }
    void hideEvent(QHideEvent *event) override { QWidget::hideEvent(event); }

private:
    void show(int pos);

    int m_pos = 0;
    QFont m_font;
    QStringList m_entries;
    FieldDescribe *m_describe;
    LineEdit *m_edit = nullptr;
    IconTextButton *m_upButton = nullptr;
    IconTextButton *m_downButton = nullptr;
    ScreenGeometryManager *m_geometry;
};

class DataInputField : public QWidget {
    Q_OBJECT

public:
    DataInputField(QWidget *parent, QRect area, GenericValueRecord &record, QFont *font, bool centered);
    DataInputField(QWidget *parent, int x, int y, int width, int height, GenericValueRecord &record, QFont *font,
                   bool centered);
    ~DataInputField() override;

    const GenericValueRecord &getValue() const { return m_record; }
    void reset();

    const QList<SpinBox *> &spinBoxes() const { return m_spinBoxes; }
    const QList<QLabel *> &labels() const { return m_labels; }
    QLabel *unitLabel() const { return m_unitLabel; }

signals:
    void getNewValue(GenericValueRecord &rec);

public slots:
    void setValue(GenericValueRecord &record);
    void getNewValue();

private:
    void initContainer();
    void createIntegerUnit();
    void createValueUnit() { createIntegerUnit(); }
    void createDateUnit();
    void createTimeUnit();
    void createSpinBoxUnit();
    void createItems(QRect &area);
    void computeFieldsGeometry(QRect area);
    SpinBox *createSpinBox(QWidget *parent, QRect rect, FieldDescribe *describe, bool arrowsVisible, QFont *font);
    QLabel *createTextLabel(QWidget *parent, QRect rect, FieldDescribe *describe, QFont *font);
    void freeItems();
    FieldDescribe *addSpinPart(int type, int first, int last, int pos);
    void checkPos(FieldDescribe *part, const char *text);
    QString currentEntry(int index) const;
    int posOfType(int type) const;

    QFont m_font;
    FieldContainer m_container;
    QWidget *m_parent;
    GenericValueRecord m_record;
    QRect *m_area = nullptr;
    bool m_centered;
    ScreenGeometryManager *m_geometry;
    QList<QRect *> m_rects;
    QList<SpinBox *> m_spinBoxes;
    QList<QLabel *> m_labels;
    QLabel *m_unitLabel = nullptr;
    int m_unitX = 0;
};
