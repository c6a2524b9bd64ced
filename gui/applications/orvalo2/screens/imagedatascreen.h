// "ImageDataScreen": the metadata of one acquired image in five rows
// (patient, object, description, X-ray station, X-ray parameters). Each
// row opens a screen that edits its values in the screen's own copy of the
// record; "ButtonOk" writes the whole record to the stored image on the
// scanner and returns it, "ButtonAbort" returns without writing.
//
// Parameter "data" (ImageData): the record. Results: "button", and after a
// stored "ButtonOk" "data", the record as written. A write the scanner
// refuses shows a warning and keeps the screen open.
#pragma once

#include <QMap>

#include "imagedata.h"
#include "operativescreen.h"
#include "scannerxrayloceditscreen.h"

class QPushButton;
class ScrollList;

class ImageDataScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ImageDataScreen(QWidget *parent = nullptr);

    QString getScreenHeadline() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    enum Row { RowPatient = 0, RowObject, RowDescription, RowStation, RowParameters, AllRows };

public slots:
    void buttonClicked(int row);
    void buttonClicked(const QString &id);

private:
    static int SPACE_LEFT();
    QPushButton *createButton(const QString &text, const QString &name);
    void setValueText(int row, const QString &text) const;
    void updateData(int row);
    // Opens the record screen with the records of those values that the
    // current user level sees; "enabled2records" carries their positions.
    void openRecords(const QString &headline, const QList<ImageDataValue *> &values, const QList<int> &positions);
    // The returned records into the values they were opened with, paired
    // by position; nothing when their number differs.
    void takeRecords(const QVariantMap &result, const QList<ImageDataValue *> &values);
    QList<ImageDataValue *> patientValues();
    QList<ImageDataValue *> parameterValues();

    ImageData m_data;
    int m_pendingChild = -1;
    QMap<int, XRayLocation> m_locations;
    ScrollList *m_scrollList;
    QString m_patientHeadline;
};
