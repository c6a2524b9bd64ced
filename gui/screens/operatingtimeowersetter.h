// The list of the weekly operating times (see operatingtimes.h): one check
// box for every weekday of every entry, labelled with the weekday name and
// the entry's times ("    Montag  07:30–18:00"). The user checks boxes and
// deletes those weekdays from their entries, or adds an entry through
// OperatingTimeConfigScreen. Changes are stored at once; "Abbrechen" puts
// back what this screen changed.
//
// Bar (texts in the translation context "OperatingTimeOwerSetter"):
//   "Abbrechen" (ButtonExit)  undoes this screen's new entries and
//                             deletions, then closes with {"ok": true}, so
//                             that the overview below reads the entries
//                             again;
//   "OK"        (ButtonExit3) keeps them and closes with {"ok": true};
//   "Neu"       (ButtonExit1) opens OperatingTimeConfigScreen; the boxes of
//                             the entry it stores are appended;
//   "Loeschen"  (ButtonExit2) shown while a box is selected: deletes the
//                             selected weekdays from their entries at once
//                             (the last weekday destroys the entry) and
//                             hides their boxes. A weekday that could not
//                             be removed keeps its box shown, checked and
//                             selected, with a report.
//
// Damaged entries (they come from the settings files) are logged and
// listed from the rest: no box for a day that is no number or not 1 to 7,
// none at all for a value without "." (its times), and the boxes of an
// entry whose times are no interval of one day are marked "(ungueltig)".
// The list is not rebuilt while the screen lives and does not follow
// changes made elsewhere.
//
// Event-loop thread only.
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QString>

#include "checkbox.h"
#include "menuentry.h"
#include "operativescreen.h"

class ScrollList;

// One box to make: the entry's property id, the weekday and the label.
struct IndexedString {
    int index;
    int day;
    QString text;
};

// A check box that knows the entry (property id) and the weekday it stands
// for.
class IndexedCheckBox : public CheckBox {
public:
    IndexedCheckBox(IndexedString s, QWidget *parent);

    int index;
    int day;
};

class OperatingTimeOwerSetter : public OperativeScreen {
    Q_OBJECT

public:
    explicit OperatingTimeOwerSetter(QWidget *parent = nullptr);

    // The label of a weekday 1 to 7 ("    Montag  " ...); empty otherwise.
    static QString weekdayName(int day);

    // Boxes for all entries, handed to the list.
    void createMembers();
    // Appends one box per valid weekday of the entry to the screen's boxes.
    void createNewButtons(int id, QString value);
    void addMenuItems();
    void deleteMenuItems();
    // Removes the weekday from the entry of that property id; true when it
    // is gone from the database (entry rewritten or destroyed).
    bool deleteTimeItem(int id, int day);

    void screenChildClosed(const QVariantMap &result) override;

    // For the self-tests and the tests.
    const QList<IndexedCheckBox *> &boxes() const { return m_boxes; }
    const QList<IndexedCheckBox *> &selection() const { return m_selection; }
    ScrollList *list() const { return m_list; }

public slots:
    void buttonClicked(int btnNr);

protected slots:
    void on_ButtonExit_clicked();
    void on_ButtonExit1_clicked();
    void on_ButtonExit2_clicked();
    void on_ButtonExit3_clicked();

private:
    void setBar(bool withDelete);
    // Keeps the value a key had when the screen opened (none: it was not
    // there), the first time the screen changes it.
    void remember(const QString &key, const std::optional<QString> &value);
    // Puts back every entry this screen changed, created or destroyed;
    // false when one could not be put back (logged).
    bool discardChanges();

    QList<IndexedCheckBox *> m_selection;
    QList<IndexedCheckBox *> m_boxes;
    QList<MenuEntry> m_menu;
    ScrollList *m_list = nullptr;
    QMap<QString, std::optional<QString>> m_original;
};
