// "ImagePatientSelectScreen": the images of the scanner's card grouped by
// patient, one row per patient ("<key> (<count>)") in ascending key order.
// A row opens the image processor with the patient's images; the group is
// rebuilt from the images the processor hands back, so deleted images are
// gone and images whose patient changed move to their new patient. The
// screen closes on Back and by itself when no image is left.
//
// Parameter "imagelist" (QList<ImageData>); without images the message
// "Keine Bilder vorhanden!" takes the screen's place. Closes with an empty
// result. Texts in the translation context "ImagePatientSelectScreen".
// Event-loop thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QStringList>

#include "imagedata.h"
#include "operativescreen.h"

class ScrollList;

class ImagePatientSelectScreen : public OperativeScreen {
    Q_OBJECT

public:
    explicit ImagePatientSelectScreen(QWidget *parent = nullptr);

    QString getInfoText() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    // Last name, first name and id, the non-empty ones joined by ", "; "?"
    // when all three are empty.
    static QString imageData2Key(const ImageData &data);
    // One "<key> (<count>)" per patient in key order.
    QStringList getTextList() const;

public slots:
    void buttonClicked(int row);
    void on_ButtonBack_clicked();

private:
    void init();
    void addToGroups(const QList<ImageData> &images);

    QList<ImageData> m_images;
    QMap<QString, QList<ImageData>> m_patientGroups;
    ScrollList *m_scrollList;
    // The group handed to the processor, as this screen knows its key.
    QString m_openedKey;
};
