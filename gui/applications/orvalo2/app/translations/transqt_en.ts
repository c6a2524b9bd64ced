<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>BaseInitScreen</name>
    <message>
        <source>Initialisierung ...</source>
        <translation>Initialising ...</translation>
    </message>
</context>
<context>
    <name>DateTimeSettingScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Datum und Uhrzeit koennen nicht eingestellt werden: die Einstellung fehlt.</source>
        <translation>Date and time cannot be set: the setting is missing.</translation>
    </message>
    <message>
        <source>Wert fuer %1 ist ungueltig</source>
        <translation>Invalid value for %1</translation>
    </message>
</context>
<context>
    <name>DefaultPage</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>EventFilterSelectScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Stoerung</source>
        <translation>Fault</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>EventScreen</name>
    <message>
        <source>Exportieren</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Keine Ereignisse vorhanden!</source>
        <translation>No events recorded!</translation>
    </message>
    <message>
        <source>Alle Meldungen loeschen?</source>
        <translation>Delete all messages?</translation>
    </message>
    <message>
        <source>Alle Ereignisse wurden herausgefiltert!</source>
        <translation>All events are filtered out!</translation>
    </message>
    <message>
        <source>Alle Meldungen wurden geloescht!</source>
        <translation>All messages were deleted!</translation>
    </message>
    <message>
        <source>Nicht alle Meldungen konnten geloescht werden!</source>
        <translation>Not all messages could be deleted!</translation>
    </message>
</context>
<context>
    <name>GenericValueRecordScreen</name>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Invalid value for %1 (%2)</translation>
    </message>
</context>
<context>
    <name>HelpScreen</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Indicator</name>
    <message>
        <source>Mo</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Di</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>Mi</source>
        <translation>We</translation>
    </message>
    <message>
        <source>Do</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>Fr</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sa</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>So</source>
        <translation>Su</translation>
    </message>
</context>
<context>
    <name>Keyboard</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>MenuBar</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Anzeigen</source>
        <translation>Show</translation>
    </message>
</context>
<context>
    <name>MenuScreen</name>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Invalid value for %1 (%2)</translation>
    </message>
</context>
<context>
    <name>NetworkPerformanceScreen</name>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
</context>
<context>
    <name>OperatingTimeConfigScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>bis</source>
        <translation>to</translation>
    </message>
    <message>
        <source>Mo</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Di</source>
        <translation>Tu</translation>
    </message>
    <message>
        <source>Mi</source>
        <translation>We</translation>
    </message>
    <message>
        <source>Do</source>
        <translation>Th</translation>
    </message>
    <message>
        <source>Fr</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sa</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>So</source>
        <translation>Su</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Bitte mindestens einen Wochentag auswaehlen.</source>
        <translation>Please choose at least one weekday.</translation>
    </message>
</context>
<context>
    <name>OperatingTimeOwerViewer</name>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
</context>
<context>
    <name>OperativeScreen</name>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Messages</translation>
    </message>
</context>
<context>
    <name>PageScroller</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
</context>
<context>
    <name>TSCalibratorScreen</name>
    <message>
        <source>Bitte druecken Sie auf den Punkt</source>
        <translation>Please press the point</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Kalibrierung: Fehler!</source>
        <translation>Calibration: error!</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Kalibrierung erfolgreich. OK fuer Speichern.</source>
        <translation>Calibration succeeded. OK to save.</translation>
    </message>
</context>
<context>
    <name>GuiAlarmElement</name>
    <message>
        <source>Unbekannter Fehlertext</source>
        <translation>Unknown error text</translation>
    </message>
    <message>
        <source>Internal Informations:</source>
        <translation>Internal information:</translation>
    </message>
</context>
<context>
    <name>ImageProcessorScreen</name>
    <message>
        <source>Keine Bilder vorhanden!</source>
        <translation>No images available!</translation>
    </message>
    <message>
        <source>Keine Bilder erzeugt!</source>
        <translation>No images acquired!</translation>
    </message>
    <message>
        <source>Das Bild kann am Gerät leider nicht angezeigt werden. Es enthält zuviele Bilddaten.</source>
        <translation>Sorry, the device cannot show this image: it holds too much image data.</translation>
    </message>
    <message>
        <source>Bitte warten...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <source>Bild loeschen?</source>
        <translation>Delete the image?</translation>
    </message>
    <message>
        <source>Hat der Patient eine Strahlendosis erhalten?</source>
        <translation>Did the patient receive a radiation dose?</translation>
    </message>
    <message>
        <source>Die Aktion wurde abgebrochen, da der Patient eine Strahlendosis erhalten hat.</source>
        <translation>The action was cancelled because the patient received a radiation dose.</translation>
    </message>
    <message>
        <source>Die Aenderung kann nicht im Scanner gespeichert werden.</source>
        <translation>The change cannot be stored in the scanner.</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Bildinfo</source>
        <translation>Image info</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>ImagePatientSelectScreen</name>
    <message>
        <source>Keine Bilder vorhanden!</source>
        <translation>No images available!</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowImage</name>
    <message>
        <source>Keine Speicherkarte vorhanden.</source>
        <translation>No memory card present.</translation>
    </message>
    <message>
        <source>Bitte warten...</source>
        <translation>Please wait...</translation>
    </message>
</context>
<context>
    <name>ImageEditorScreen</name>
    <message>
        <source>Das Bild kann nicht geladen werden. Es ist defekt.</source>
        <translation>The image cannot be loaded. It is damaged.</translation>
    </message>
</context>
<context>
    <name>ScannerObjectSelectionScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ScannerXRayLocEditScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>New</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Aendern</source>
        <translation>Edit</translation>
    </message>
</context>
<context>
    <name>ScannerInitScreen</name>
    <message>
        <source>Fair mode is active. No image acquisition is possible. Do you want to disable the fair mode?</source>
        <translation>Fair mode is active. No image acquisition is possible. Do you want to disable the fair mode?</translation>
    </message>
    <message>
        <source>Fair mode is disabled. Please restart the device.</source>
        <translation>Fair mode is disabled. Please restart the device.</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowScanning</name>
    <message>
        <source>Der Scan konnte nicht gestartet werden.</source>
        <translation>The scan could not be started.</translation>
    </message>
</context>
<context>
    <name>ScanPreviewScreen</name>
    <message>
        <source>Problembehebung</source>
        <translation>Troubleshooting</translation>
    </message>
    <message>
        <source>Modus</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Loeschen aktiv</source>
        <translation>Erase on</translation>
    </message>
    <message>
        <source>Loeschen inaktiv</source>
        <translation>Erase off</translation>
    </message>
</context>
<context>
    <name>ScannerProblemSolveScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowScanQuick</name>
    <message>
        <source>Keine Speicherkarte vorhanden.</source>
        <translation>No memory card present.</translation>
    </message>
    <message>
        <source>No scanner modes for class available</source>
        <translation>No scan modes available for this class.</translation>
    </message>
</context>
<context>
    <name>ScannerStartScreen</name>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>StandAlone</source>
        <translation>StandAlone</translation>
    </message>
    <message>
        <source>Synchronisation. Bitte warten...</source>
        <translation>Synchronising. Please wait...</translation>
    </message>
    <message>
        <source>Bitte warten...</source>
        <translation>Please wait...</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowScan</name>
    <message>
        <source>Keine Speicherkarte vorhanden.</source>
        <translation>No memory card present.</translation>
    </message>
    <message>
        <source>No scanner modes for class available</source>
        <translation>No scan modes available for this class.</translation>
    </message>
</context>
</TS>
