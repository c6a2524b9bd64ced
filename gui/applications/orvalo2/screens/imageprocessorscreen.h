// "ImageProcessorScreen": browsing a list of images (after a scan, on the
// scanner's card, or the images of one patient). The image page shows the
// image strip with Delete, Info, Edit and OK (or Save); the info page the
// grey values and the scan mode with Back and the patient-data button.
// Tapping the thumbnail or Edit opens the image editor after a wait
// message; the metadata the editor changes is written back to the scanner
// at once. The patient-data button opens the image data screen, whose
// record is taken into the list.
//
// Parameters: "imagelist" (QList<ImageData>) and "mode" ("edit" when
// missing or empty; "single" opens the editor at once for a list of one).
// The screen closes only through OK, also by itself once the list is
// empty, with {"button": "ButtonForward", "imagelist": the list as it then
// stands}.
//
// Texts in the translation context "ImageProcessorScreen". Event-loop
// thread only.
#pragma once

#include <QList>
#include <QPointer>

#include "imagedata.h"
#include "storybookscreen.h"

class ImageDataSelector;

class ImageProcessorScreen : public StorybookScreen {
    Q_OBJECT

public:
    explicit ImageProcessorScreen(QWidget *parent = nullptr);

    QString getHelpText() const override;
    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;
    void screenDeinit() override;

    const QList<ImageData> &images() const { return imageList; }
    ImageDataSelector *strip() const { return selector; }

protected slots:
    void on_ButtonDelete_clicked();
    void on_ButtonInfo_clicked();
    void on_ButtonProcessing_clicked();
    void on_ButtonEdit_clicked();
    void on_ButtonOk_clicked();
    void on_ButtonBack_clicked();
    void on_ButtonPatient_clicked();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void updateMenuButtons();
    void openImageEditorScreen();
    void deleteCurrentImage();
    // The controller path of the current record's image (the down-sized
    // copy by setting); empty when a "$" would have it rewritten on its way
    // through the screen manager.
    QString currentImagePath(const char *caller) const;
    // The local copy's size against the limit; false, after the message,
    // when the file is too large.
    bool withinSizeLimit(const QString &path, const char *caller);
    void openMessage(const QString &text, int importance, const QString &buttons, const QString &action = QString());
    void showNotStoredWarning();

    ImageDataSelector *selector = nullptr;
    QList<ImageData> imageList;
    bool imageInfoShown = false;
    QString mode;
    QPointer<BaseScreen> waitScreen;
    int waitTimer = 0;
    qint64 maxImageSize = 0;
    QString patientText;
    bool useDownSizedImages = false;
    // The metadata handed to the editor was read whole: only then may the
    // editor's changes be written back.
    bool editorMetaWhole = false;
};
