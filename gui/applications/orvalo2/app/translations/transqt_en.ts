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
    <message>
        <source>Die Ereignisliste konnte nicht exportiert werden.</source>
        <translation>The event list could not be exported.</translation>
    </message>
    <message>
        <source>Die Ereignisliste (Einträge: %1) wurde nach %2 exportiert.</source>
        <translation>The event list (entries: %1) was exported to %2.</translation>
    </message>
</context>
<context>
    <name>GenericValueRecordScreen</name>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Invalid value for %1 (%2)</translation>
    </message>
    <message>
        <source>Erlaubt: %1 bis %2</source>
        <translation>Allowed: %1 to %2</translation>
    </message>
    <message>
        <source>Erlaubt: ab %1</source>
        <translation>Allowed: from %1</translation>
    </message>
    <message>
        <source>Erlaubt: bis %1</source>
        <translation>Allowed: up to %1</translation>
    </message>
    <message>
        <source>Erlaubt: %1 Zeichen</source>
        <translation>Allowed: %1 characters</translation>
    </message>
    <message>
        <source>Erlaubt: mindestens %1 Zeichen</source>
        <translation>Allowed: at least %1 characters</translation>
    </message>
    <message>
        <source>Erlaubt: %1 bis %2 Zeichen</source>
        <translation>Allowed: %1 to %2 characters</translation>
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
    <message>
        <source>Datarate</source>
        <translation>Data rate</translation>
    </message>
    <message>
        <source>FIFO level</source>
        <translation>FIFO level</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>File size</translation>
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
    <message>
        <source>Die Endzeit muss nach der Startzeit am selben Tag liegen (spaetestens 23:59).</source>
        <translation>The end must be after the start on the same day (23:59 at the latest).</translation>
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
    <message>
        <source>Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich.</source>
        <translation>No touch device found. Calibration is not possible.</translation>
    </message>
    <message>
        <source>Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich.</source>
        <translation>The touch device cannot be set up. Calibration is not possible.</translation>
    </message>
</context>
<context>
    <name>GuiAlarmElement</name>
    <message>
        <source>Alarm from Firmware. No further information available.</source>
        <translation>Alarm from Firmware. No further information available.</translation>
    </message>
    <message>
        <source>Unbekannter Fehlertext</source>
        <translation>Unknown error text</translation>
    </message>
    <message>
        <source>Internal Informations:</source>
        <translation>Internal information:</translation>
    </message>
    <message>
        <source>Problemcode:</source>
        <translation>Problem code:</translation>
    </message>
    <message>
        <source>Modul:</source>
        <translation>Module:</translation>
    </message>
    <message>
        <source>Signature:</source>
        <translation>Signature:</translation>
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
    <message>
        <source>Fertig</source>
        <translation>Done</translation>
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
    <message>
        <source>Nach links drehen</source>
        <translation>Rotate left</translation>
    </message>
    <message>
        <source>Nach rechts drehen</source>
        <translation>Rotate right</translation>
    </message>
    <message>
        <source>Um 180° drehen</source>
        <translation>Rotate 180°</translation>
    </message>
    <message>
        <source>Profil</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Kontrast</source>
        <translation>Contrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Invertieren</source>
        <translation>Invert</translation>
    </message>
    <message>
        <source>Waagerecht spiegeln</source>
        <translation>Mirror horizontally</translation>
    </message>
    <message>
        <source>Senkrecht spiegeln</source>
        <translation>Mirror vertically</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Werkzeuge</source>
        <translation>Tools</translation>
    </message>
    <message>
        <source>Speichern oder verwerfen</source>
        <translation>Save or discard</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Verschieben</source>
        <translation>Pan</translation>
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
    <message>
        <source>Röntgenplatz %1</source>
        <translation>X-ray station %1</translation>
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
        <source>Platte in den Einzug einfuehren</source>
        <translation>Insert the plate into the entry</translation>
    </message>
    <message>
        <source>Kanvo-Platte mittig ueber die zwei mittleren Einzuege</source>
        <translation>Kanvo plate across the two middle entries</translation>
    </message>
    <message>
        <source>Platte in einen Einzug einfuehren</source>
        <translation>Insert the plate into an entry</translation>
    </message>
    <message>
        <source>Der Scan konnte nicht gestartet werden.</source>
        <translation>The scan could not be started.</translation>
    </message>
</context>
<context>
    <name>ScanPreviewScreen</name>
    <message>
        <source>Problembehebung</source>
        <translation>Fix problem</translation>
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
    <message>
        <source>Der Scan wird beendet. Bitte warten, bis der Scanner fertig ist ...</source>
        <translation>The scan is being ended. Please wait until the scanner has finished ...</translation>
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
    <name>ScannerWorkflowPc</name>
    <message>
        <source>PC Verbunden.</source>
        <translation>PC connected.</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowMC</name>
    <message>
        <source>Warte auf PC ...</source>
        <translation>Waiting for the PC ...</translation>
    </message>
</context>
<context>
    <name>ScannerMultiConnectScreen</name>
    <message>
        <source>Loeschen</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Loeschen?</source>
        <translation>Delete?</translation>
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
<context>
    <name>ScannerAlarmScreen</name>
    <message>
        <source>Einstellungen</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>Recover</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Unbekannter Zustand</source>
        <translation>Unknown state</translation>
    </message>
    <message>
        <source>Der Scanner hat die Fehlerbehebung abgelehnt. Er wird von einem anderen Geraet benutzt.</source>
        <translation>The scanner refused the recovery. Another device is using it.</translation>
    </message>
    <message>
        <source>Der Scanner behebt den Fehler. Bleibt diese Meldung stehen, bitte das Gerät neu starten.</source>
        <translation>The scanner is recovering. If this message stays, please restart the device.</translation>
    </message>
</context>
<context>
    <name>ReportScreen</name>
    <message>
        <source>Exportieren</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Der Bericht konnte nicht exportiert werden.</source>
        <translation>The report could not be exported.</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowCleaning</name>
    <message>
        <source>Reinigungsposition anfahren.</source>
        <translation>Moving to the cleaning position.</translation>
    </message>
</context>
<context>
    <name>ScannerModeEditScreen</name>
    <message>
        <source>Modus loeschen?</source>
        <translation>Delete the mode?</translation>
    </message>
    <message>
        <source>Die Modi konnten nicht zum Scanner gesendet werden.</source>
        <translation>The modes could not be sent to the scanner.</translation>
    </message>
    <message>
        <source>Die Modi wurden zum Scanner gesendet, aber geloeschte Modi konnten dort nicht entfernt werden.</source>
        <translation>The modes were sent to the scanner, but deleted modes could not be removed there.</translation>
    </message>
    <message>
        <source>Aenderungen verwerfen?</source>
        <translation>Discard the changes?</translation>
    </message>
</context>
<context>
    <name>ScannerResetSettingsScreen</name>
    <message>
        <source>Die Scanmode-Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.</source>
        <translation>The scan mode settings will be reset to the delivered values.</translation>
    </message>
    <message>
        <source>Die Einstellungen des Aufnahme-Workflows werden auf die Auslieferungswerte zurueckgesetzt.</source>
        <translation>The capture workflow settings will be reset to the delivered values.</translation>
    </message>
    <message>
        <source>Sind Sie sicher?</source>
        <translation>Are you sure?</translation>
    </message>
    <message>
        <source>Die Werte wurden auf den Auslieferungszustand zurueckgesetzt.</source>
        <translation>The values were reset to the delivered state.</translation>
    </message>
    <message>
        <source>Die Werte konnten nicht zurueckgesetzt werden.</source>
        <translation>The values could not be reset.</translation>
    </message>
    <message>
        <source>Es gibt hier keine Werte zum Zuruecksetzen; es wurde nichts geaendert.</source>
        <translation>There are no values to reset here; nothing was changed.</translation>
    </message>
</context>
<context>
    <name>WorkflowFactoryTechnician</name>
    <message>
        <source>Die Zaehler konnten nicht zurueckgesetzt werden.</source>
        <translation>The counters could not be reset.</translation>
    </message>
    <message>
        <source>Die Zählerwerte wurden auf 0 gesetzt.</source>
        <translation>The counters were set to 0.</translation>
    </message>
    <message>
        <source>Alle Zählerwerte für die Transporteinheit werden auf 0 gesetzt. Wurde eine neue Transporteinheit in das Gerät eingebaut?</source>
        <translation>All counters of the transport unit are set to 0. Was a new transport unit fitted into the device?</translation>
    </message>
    <message>
        <source>Alle Zählerwerte für die Löscheinheit werden auf 0 gesetzt. Wurde eine neue Löscheinheit in das Gerät eingebaut?</source>
        <translation>All counters of the eraser unit are set to 0. Was a new eraser unit fitted into the device?</translation>
    </message>
    <message>
        <source>Alle Zählerwerte für den Platteneinzug werden auf 0 gesetzt. Wurde ein neuer Platteneinzug in das Gerät eingebaut?</source>
        <translation>All counters of the plate entry are set to 0. Was a new plate entry fitted into the device?</translation>
    </message>
</context>
<context>
    <name>ScannerNetworkSettingsScreen</name>
    <message>
        <source>Der Wert fuer %1 ist ungueltig. Die Netzwerkeinstellungen wurden nicht geschrieben.</source>
        <translation>The value of %1 is invalid. The network settings were not written.</translation>
    </message>
    <message>
        <source>Die Netzwerkeinstellungen des Scanners konnten nicht gelesen werden.</source>
        <translation>The scanner's network settings could not be read.</translation>
    </message>
    <message>
        <source>Der Scanner ist erreichbar unter %1.</source>
        <translation>The scanner is reached at %1.</translation>
    </message>
</context>
<context>
    <name>TestActionScreen</name>
    <message>
        <source>Bitte Aktion auswaehlen!</source>
        <translation>Please choose an action!</translation>
    </message>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Value for %1 (%2) is invalid</translation>
    </message>
    <message>
        <source>%1 kann nicht gewaehlt werden, der Wert wurde nicht geschrieben</source>
        <translation>%1 cannot be selected, the value was not written</translation>
    </message>
</context>
<context>
    <name>ScanMaintenanceScreen</name>
    <message>
        <source>Zuruecksetzen</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Letzte Wartung:</source>
        <translation>Last maintenance:</translation>
    </message>
    <message>
        <source>Geplante Wartung noch</source>
        <translation>Next maintenance in</translation>
    </message>
    <message>
        <source>allgemeine Geraeteinspektion</source>
        <translation>general inspection</translation>
    </message>
    <message>
        <source>Transporteinheit</source>
        <translation>transport unit</translation>
    </message>
    <message>
        <source>Der Wartungszaehler wird zurueckgesetzt. Haben Sie die Wartung entsprechend den Anweisungen im Wartungsheft durchgefuehrt?</source>
        <translation>The maintenance counter will be reset. Have you carried out the maintenance as the maintenance booklet describes?</translation>
    </message>
    <message>
        <source>Die Wartungszaehler konnten nicht zurueckgesetzt werden.</source>
        <translation>The maintenance counters could not be reset.</translation>
    </message>
</context>
<context>
    <name>OscilloscopScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>HV</source>
        <translation>HV</translation>
    </message>
    <message>
        <source>Grenzen</source>
        <translation>Limits</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>max</source>
        <translation>max</translation>
    </message>
    <message>
        <source>Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1).</source>
        <translation>The scanner refused to start the oscilloscope (error %1).</translation>
    </message>
    <message>
        <source>Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1): seine Scanmodi enthalten den Modus des Oszilloskops nicht.</source>
        <translation>The scanner refused to start the oscilloscope (error %1): its scan modes lack the oscilloscope mode.</translation>
    </message>
</context>
<context>
    <name>MessageScreen</name>
    <message>
        <source>Frage</source>
        <translation>Question</translation>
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
    <name>ActiveMessageScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Vor</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Schliessen</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Bestaetigen</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Bitte bestaetigen</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>Meldung %1 von %2</source>
        <translation>Message %1 of %2</translation>
    </message>
</context>
<context>
    <name>AlarmScreen</name>
    <message>
        <source>Bestaetigt</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>Nicht bestaetigt</source>
        <translation>Not confirmed</translation>
    </message>
</context>
<context>
    <name>DiaShow</name>
    <message>
        <source>Zum Beenden Touchscheibe lange gedrueckt halten.</source>
        <translation>Touch and hold the screen to end.</translation>
    </message>
    <message>
        <source>Keine Bilder vorhanden!</source>
        <translation>No pictures available!</translation>
    </message>
</context>
<context>
    <name>FactorySettingsScreen</name>
    <message>
        <source>Alle Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.</source>
        <translation>All settings are reset to their delivered values.</translation>
    </message>
    <message>
        <source>Sind Sie sicher?</source>
        <translation>Are you sure?</translation>
    </message>
    <message>
        <source>Bitte starten Sie das Geraet neu.</source>
        <translation>Please restart the device.</translation>
    </message>
    <message>
        <source>Die Einstellungen konnten nicht zurueckgesetzt werden.</source>
        <translation>The settings could not be reset.</translation>
    </message>
</context>
<context>
    <name>GenericValueRecordListScreen</name>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
</context>
<context>
    <name>ImageDataScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Bilddatenbearbeitung</source>
        <translation>Edit image data</translation>
    </message>
    <message>
        <source>Objekt</source>
        <translation>Object</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Roentgenplatz</source>
        <translation>X-ray station</translation>
    </message>
    <message>
        <source>Roentgenparameter</source>
        <translation>X-ray parameters</translation>
    </message>
    <message>
        <source>selektiert</source>
        <translation>selected</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Die Bilddaten konnten nicht im Scanner gespeichert werden.</source>
        <translation>The image data could not be stored in the scanner.</translation>
    </message>
</context>
<context>
    <name>ImageDataSelector</name>
    <message>
        <source>K.-Nr.</source>
        <translation>Pat. no.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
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
        <source>Grauwerte</source>
        <translation>Grey values</translation>
    </message>
    <message>
        <source>min.</source>
        <translation>min.</translation>
    </message>
    <message>
        <source>max.</source>
        <translation>max.</translation>
    </message>
    <message>
        <source>mittel</source>
        <translation>mean</translation>
    </message>
    <message>
        <source>Modus</source>
        <translation>Mode</translation>
    </message>
</context>
<context>
    <name>ScannerCalibrationScreen</name>
    <message>
        <source>Backlight</source>
        <translation>Brightness</translation>
    </message>
</context>
<context>
    <name>ScannerModeEditScreen</name>
    <message>
        <source>Die Modi konnten nicht zum Scanner gesendet werden.</source>
        <translation>The modes could not be sent to the scanner.</translation>
    </message>
    <message>
        <source>Modus loeschen?</source>
        <translation>Delete the mode?</translation>
    </message>
</context>
<context>
    <name>ScannerModeEditWorkflow</name>
    <message>
        <source>Die Modusbeschreibung konnte nicht gelesen werden.</source>
        <translation>The mode description could not be read.</translation>
    </message>
    <message>
        <source>%1 (englisch)</source>
        <translation>%1 (English)</translation>
    </message>
</context>
<context>
    <name>ScribbleScreen</name>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>SpinBoxScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>UserSelectScreen</name>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Password falsch!</source>
        <translation>Wrong password!</translation>
    </message>
</context>
<context>
    <name>WlanSearchScreen</name>
    <message>
        <source>WLAN Suche ...</source>
        <translation>Searching WLAN ...</translation>
    </message>
    <message>
        <source>Keine WLAN-Knoten gefunden.</source>
        <translation>No WLAN networks found.</translation>
    </message>
</context>
<context>
    <name>WlanSettingsScreen</name>
    <message>
        <source>Das WLAN konnte nicht eingerichtet werden.</source>
        <translation>The WLAN could not be set up.</translation>
    </message>
</context>
<context>
    <name>OperatingTimeOwerSetter</name>
    <message>
        <source>Montag</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Dienstag</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Mittwoch</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Donnerstag</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Freitag</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Samstag</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Sonntag</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Cancel</translation>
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
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>(ungueltig)</source>
        <translation>(not valid)</translation>
    </message>
</context>
<context>
    <name>DataInputField</name>
    <message>
        <source>Januar</source>
        <translation>January</translation>
    </message>
    <message>
        <source>Februar</source>
        <translation>February</translation>
    </message>
    <message>
        <source>Maerz</source>
        <translation>March</translation>
    </message>
    <message>
        <source>April</source>
        <translation>April</translation>
    </message>
    <message>
        <source>Mai</source>
        <translation>May</translation>
    </message>
    <message>
        <source>Juni</source>
        <translation>June</translation>
    </message>
    <message>
        <source>Juli</source>
        <translation>July</translation>
    </message>
    <message>
        <source>August</source>
        <translation>August</translation>
    </message>
    <message>
        <source>September</source>
        <translation>September</translation>
    </message>
    <message>
        <source>Oktober</source>
        <translation>October</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>Dezember</source>
        <translation>December</translation>
    </message>
</context>
</TS>
