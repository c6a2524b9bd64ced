// The job selection screen "ScannerMultiConnectScreen": the waiting jobs of
// the controller's scan manager as a paged list of text buttons, one per
// job. It knows nothing of jobs: it shows the texts it is given and returns
// positions.
//
// Parameters: "list" (the texts, a list of variants or a string list; any
// other type gives an empty list), "uids" (optional, the same types: the
// job uid of each text, in the same order), "screenheadline". The menu bar holds the
// one checkable button "ButtonDelete" ("Loeschen"): while it is on, a tap
// asks "Loeschen?" instead of choosing.
//
// Results (it closes only with these; its caller closes it otherwise):
//   a tap in normal mode on item i    {"value": i, "button": "ButtonOk"},
//   a confirmed deletion of item i    {"value": i, "removejob": true,
//                                     "jobuid": its uid (with "uids" only)}.
// The list may be replaced (updateList) while the question is open. With
// uids a "Ja" counts while the list still holds the uid the question was
// about, at whatever position (two jobs may show the same text); without
// them only while item i still shows the text the question showed. Else it
// is taken as "Nein".
//
// Texts in the translation context "ScannerMultiConnectScreen". Event-loop
// thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "operativescreen.h"

class QAbstractButton;
class ScrollList;

class ScannerMultiConnectScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ScannerMultiConnectScreen(QWidget *parent = nullptr);

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    // The texts shown, in order (a text too wide for its button shows in a
    // smaller font, or cut short at the end).
    QStringList texts() const;
    ScrollList *list() const { return m_list; }
    bool deleteMode() const;

public slots:
    // Replaces the shown texts (and their uids, when the list has them):
    // items added or removed at the end, every item given the text of its
    // position.
    void updateList(QStringList &list, const QStringList &uids = QStringList());
    void on_ButtonDelete_clicked();
    void buttonClicked(int id);

private:
    // The toggle; reported as an internal error when the bar has none.
    QAbstractButton *buttonDelete() const;

    ScrollList *m_list = nullptr;
    QStringList m_texts;
    // The uid of each text; empty when the caller gave none.
    QStringList m_uids;
    // The item text and uid of the open deletion question.
    QString m_askedText;
    QString m_askedUid;
};
