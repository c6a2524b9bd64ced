<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BaseInitScreen</name>
    <message>
        <source>Initialisierung ...</source>
        <translation>Initialisierung ...</translation>
    </message>
</context>
<context>
    <name>DateTimeSettingScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Home</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Datum und Uhrzeit koennen nicht eingestellt werden: die Einstellung fehlt.</source>
        <translation>Datum und Uhrzeit können nicht eingestellt werden: die Einstellung fehlt.</translation>
    </message>
    <message>
        <source>Wert fuer %1 ist ungueltig</source>
        <translation>Wert für %1 ist ungültig</translation>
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
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Stoerung</source>
        <translation>Störung</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation>Hinweis</translation>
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
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Keine Ereignisse vorhanden!</source>
        <translation>Keine Ereignisse vorhanden!</translation>
    </message>
    <message>
        <source>Alle Meldungen loeschen?</source>
        <translation>Alle Meldungen löschen?</translation>
    </message>
    <message>
        <source>Alle Ereignisse wurden herausgefiltert!</source>
        <translation>Alle Ereignisse wurden herausgefiltert!</translation>
    </message>
    <message>
        <source>Alle Meldungen wurden geloescht!</source>
        <translation>Alle Meldungen wurden gelöscht!</translation>
    </message>
    <message>
        <source>Nicht alle Meldungen konnten geloescht werden!</source>
        <translation>Nicht alle Meldungen konnten gelöscht werden!</translation>
    </message>
    <message>
        <source>Die Ereignisliste konnte nicht exportiert werden.</source>
        <translation>Die Ereignisliste konnte nicht exportiert werden.</translation>
    </message>
    <message>
        <source>Die Ereignisliste (Einträge: %1) wurde nach %2 exportiert.</source>
        <translation>Die Ereignisliste (Einträge: %1) wurde nach %2 exportiert.</translation>
    </message>
</context>
<context>
    <name>GenericValueRecordScreen</name>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Wert für %1 (%2) ist ungültig</translation>
    </message>
    <message>
        <source>Erlaubt: %1 bis %2</source>
        <translation>Erlaubt: %1 bis %2</translation>
    </message>
    <message>
        <source>Erlaubt: ab %1</source>
        <translation>Erlaubt: ab %1</translation>
    </message>
    <message>
        <source>Erlaubt: bis %1</source>
        <translation>Erlaubt: bis %1</translation>
    </message>
    <message>
        <source>Erlaubt: %1 Zeichen</source>
        <translation>Erlaubt: %1 Zeichen</translation>
    </message>
    <message>
        <source>Erlaubt: mindestens %1 Zeichen</source>
        <translation>Erlaubt: mindestens %1 Zeichen</translation>
    </message>
    <message>
        <source>Erlaubt: %1 bis %2 Zeichen</source>
        <translation>Erlaubt: %1 bis %2 Zeichen</translation>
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
        <translation>Di</translation>
    </message>
    <message>
        <source>Mi</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Do</source>
        <translation>Do</translation>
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
        <translation>So</translation>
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
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>MenuBar</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Weiter</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ja</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Nein</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Beenden</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Kopieren</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Anzeigen</source>
        <translation>Anzeigen</translation>
    </message>
</context>
<context>
    <name>MenuScreen</name>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Wert für %1 (%2) ist ungültig</translation>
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
        <translation>Datenrate</translation>
    </message>
    <message>
        <source>FIFO level</source>
        <translation>FIFO-Füllstand</translation>
    </message>
    <message>
        <source>File size</source>
        <translation>Dateigröße</translation>
    </message>
</context>
<context>
    <name>OperatingTimeConfigScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>bis</source>
        <translation>bis</translation>
    </message>
    <message>
        <source>Mo</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Di</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Mi</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Do</source>
        <translation>Do</translation>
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
        <translation>So</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Bitte mindestens einen Wochentag auswaehlen.</source>
        <translation>Bitte mindestens einen Wochentag auswählen.</translation>
    </message>
    <message>
        <source>Die Endzeit muss nach der Startzeit am selben Tag liegen (spaetestens 23:59).</source>
        <translation>Die Endzeit muss nach der Startzeit am selben Tag liegen (spätestens 23:59).</translation>
    </message>
</context>
<context>
    <name>OperatingTimeOwerViewer</name>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Bearbeiten</translation>
    </message>
</context>
<context>
    <name>OperativeScreen</name>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Meldungen</translation>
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
        <translation>Bitte drücken Sie auf den Punkt</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Kalibrierung: Fehler!</source>
        <translation>Kalibrierung: Fehler!</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Kalibrierung erfolgreich. OK fuer Speichern.</source>
        <translation>Kalibrierung erfolgreich. OK für Speichern.</translation>
    </message>
    <message>
        <source>Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich.</source>
        <translation>Kein Touch-Gerät gefunden. Die Kalibrierung ist nicht möglich.</translation>
    </message>
    <message>
        <source>Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich.</source>
        <translation>Das Touch-Gerät lässt sich nicht einrichten. Die Kalibrierung ist nicht möglich.</translation>
    </message>
</context>
<context>
    <name>GuiAlarmElement</name>
    <message>
        <source>Alarm from Firmware. No further information available.</source>
        <translation>Meldung der Gerätesteuerung. Keine weiteren Informationen verfügbar.</translation>
    </message>
    <message>
        <source>Unbekannter Fehlertext</source>
        <translation>Unbekannter Fehlertext</translation>
    </message>
    <message>
        <source>Internal Informations:</source>
        <translation>Interne Informationen:</translation>
    </message>
    <message>
        <source>Problemcode:</source>
        <translation>Problemcode:</translation>
    </message>
    <message>
        <source>Modul:</source>
        <translation>Modul:</translation>
    </message>
    <message>
        <source>Signature:</source>
        <translation>Signatur:</translation>
    </message>
</context>
<context>
    <name>ImageProcessorScreen</name>
    <message>
        <source>Keine Bilder vorhanden!</source>
        <translation>Keine Bilder vorhanden!</translation>
    </message>
    <message>
        <source>Keine Bilder erzeugt!</source>
        <translation>Keine Bilder erzeugt!</translation>
    </message>
    <message>
        <source>Das Bild kann am Gerät leider nicht angezeigt werden. Es enthält zuviele Bilddaten.</source>
        <translation>Das Bild kann am Gerät leider nicht angezeigt werden. Es enthält zuviele Bilddaten.</translation>
    </message>
    <message>
        <source>Bitte warten...</source>
        <translation>Bitte warten...</translation>
    </message>
    <message>
        <source>Bild loeschen?</source>
        <translation>Bild löschen?</translation>
    </message>
    <message>
        <source>Hat der Patient eine Strahlendosis erhalten?</source>
        <translation>Hat der Patient eine Strahlendosis erhalten?</translation>
    </message>
    <message>
        <source>Die Aktion wurde abgebrochen, da der Patient eine Strahlendosis erhalten hat.</source>
        <translation>Die Aktion wurde abgebrochen, da der Patient eine Strahlendosis erhalten hat.</translation>
    </message>
    <message>
        <source>Die Aenderung kann nicht im Scanner gespeichert werden.</source>
        <translation>Die Änderung kann nicht im Scanner gespeichert werden.</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Bildinfo</source>
        <translation>Bildinfo</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Fertig</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>ImagePatientSelectScreen</name>
    <message>
        <source>Keine Bilder vorhanden!</source>
        <translation>Keine Bilder vorhanden!</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowImage</name>
    <message>
        <source>Keine Speicherkarte vorhanden.</source>
        <translation>Keine Speicherkarte vorhanden.</translation>
    </message>
    <message>
        <source>Bitte warten...</source>
        <translation>Bitte warten...</translation>
    </message>
</context>
<context>
    <name>ImageEditorScreen</name>
    <message>
        <source>Das Bild kann nicht geladen werden. Es ist defekt.</source>
        <translation>Das Bild kann nicht geladen werden. Es ist defekt.</translation>
    </message>
    <message>
        <source>Nach links drehen</source>
        <translation>Nach links drehen</translation>
    </message>
    <message>
        <source>Nach rechts drehen</source>
        <translation>Nach rechts drehen</translation>
    </message>
    <message>
        <source>Um 180° drehen</source>
        <translation>Um 180° drehen</translation>
    </message>
    <message>
        <source>Profil</source>
        <translation>Profil</translation>
    </message>
    <message>
        <source>Helligkeit</source>
        <translation>Helligkeit</translation>
    </message>
    <message>
        <source>Kontrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>Invertieren</source>
        <translation>Invertieren</translation>
    </message>
    <message>
        <source>Waagerecht spiegeln</source>
        <translation>Waagerecht spiegeln</translation>
    </message>
    <message>
        <source>Senkrecht spiegeln</source>
        <translation>Senkrecht spiegeln</translation>
    </message>
    <message>
        <source>Hilfe</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Speichern</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Rückgängig</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Werkzeuge</source>
        <translation>Werkzeuge</translation>
    </message>
    <message>
        <source>Speichern oder verwerfen</source>
        <translation>Speichern oder verwerfen</translation>
    </message>
    <message>
        <source>Schließen</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Verschieben</source>
        <translation>Verschieben</translation>
    </message>
</context>
<context>
    <name>ScannerObjectSelectionScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>ScannerXRayLocEditScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Aendern</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Röntgenplatz %1</source>
        <translation>Röntgenplatz %1</translation>
    </message>
</context>
<context>
    <name>ScannerInitScreen</name>
    <message>
        <source>Fair mode is active. No image acquisition is possible. Do you want to disable the fair mode?</source>
        <translation>Der Messemodus ist aktiv. Es können keine Bilder aufgenommen werden. Soll der Messemodus ausgeschaltet werden?</translation>
    </message>
    <message>
        <source>Fair mode is disabled. Please restart the device.</source>
        <translation>Der Messemodus ist ausgeschaltet. Bitte starten Sie das Gerät neu.</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowScanning</name>
    <message>
        <source>Platte in den Einzug einfuehren</source>
        <translation>Platte in den Einzug einführen</translation>
    </message>
    <message>
        <source>Kanvo-Platte mittig ueber die zwei mittleren Einzuege</source>
        <translation>Kanvo-Platte mittig über die zwei mittleren Einzüge</translation>
    </message>
    <message>
        <source>Platte in einen Einzug einfuehren</source>
        <translation>Platte in einen Einzug einführen</translation>
    </message>
    <message>
        <source>Der Scan konnte nicht gestartet werden.</source>
        <translation>Der Scan konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>ScanPreviewScreen</name>
    <message>
        <source>Problembehebung</source>
        <translation>Problem lösen</translation>
    </message>
    <message>
        <source>Modus</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>Loeschen aktiv</source>
        <translation>Löschen aktiv</translation>
    </message>
    <message>
        <source>Loeschen inaktiv</source>
        <translation>Löschen inaktiv</translation>
    </message>
    <message>
        <source>Der Scan wird beendet. Bitte warten, bis der Scanner fertig ist ...</source>
        <translation>Der Scan wird beendet. Bitte warten, bis der Scanner fertig ist ...</translation>
    </message>
</context>
<context>
    <name>ScannerProblemSolveScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowScanQuick</name>
    <message>
        <source>Keine Speicherkarte vorhanden.</source>
        <translation>Keine Speicherkarte vorhanden.</translation>
    </message>
    <message>
        <source>No scanner modes for class available</source>
        <translation>Für diese Klasse sind keine Scanmodi vorhanden.</translation>
    </message>
</context>
<context>
    <name>ScannerStartScreen</name>
    <message>
        <source>Einstellungen</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>StandAlone</source>
        <translation>StandAlone</translation>
    </message>
    <message>
        <source>Synchronisation. Bitte warten...</source>
        <translation>Synchronisation. Bitte warten...</translation>
    </message>
    <message>
        <source>Bitte warten...</source>
        <translation>Bitte warten...</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowPc</name>
    <message>
        <source>PC Verbunden.</source>
        <translation>PC Verbunden.</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowMC</name>
    <message>
        <source>Warte auf PC ...</source>
        <translation>Warte auf PC ...</translation>
    </message>
</context>
<context>
    <name>ScannerMultiConnectScreen</name>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Loeschen?</source>
        <translation>Löschen?</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowScan</name>
    <message>
        <source>Keine Speicherkarte vorhanden.</source>
        <translation>Keine Speicherkarte vorhanden.</translation>
    </message>
    <message>
        <source>No scanner modes for class available</source>
        <translation>Für diese Klasse sind keine Scanmodi vorhanden.</translation>
    </message>
</context>
<context>
    <name>ScannerAlarmScreen</name>
    <message>
        <source>Einstellungen</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>Fehler beheben</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Unbekannter Zustand</source>
        <translation>Unbekannter Zustand</translation>
    </message>
    <message>
        <source>Der Scanner hat die Fehlerbehebung abgelehnt. Er wird von einem anderen Geraet benutzt.</source>
        <translation>Der Scanner hat die Fehlerbehebung abgelehnt. Er wird von einem anderen Gerät benutzt.</translation>
    </message>
    <message>
        <source>Der Scanner behebt den Fehler. Bleibt diese Meldung stehen, bitte das Gerät neu starten.</source>
        <translation>Der Scanner behebt den Fehler. Bleibt diese Meldung stehen, bitte das Gerät neu starten.</translation>
    </message>
</context>
<context>
    <name>ReportScreen</name>
    <message>
        <source>Exportieren</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Der Bericht konnte nicht exportiert werden.</source>
        <translation>Der Bericht konnte nicht exportiert werden.</translation>
    </message>
</context>
<context>
    <name>ScannerWorkflowCleaning</name>
    <message>
        <source>Reinigungsposition anfahren.</source>
        <translation>Reinigungsposition anfahren.</translation>
    </message>
</context>
<context>
    <name>ScannerModeEditScreen</name>
    <message>
        <source>Modus loeschen?</source>
        <translation>Modus löschen?</translation>
    </message>
    <message>
        <source>Die Modi konnten nicht zum Scanner gesendet werden.</source>
        <translation>Die Modi konnten nicht zum Scanner gesendet werden.</translation>
    </message>
    <message>
        <source>Die Modi wurden zum Scanner gesendet, aber geloeschte Modi konnten dort nicht entfernt werden.</source>
        <translation>Die Modi wurden zum Scanner gesendet, aber gelöschte Modi konnten dort nicht entfernt werden.</translation>
    </message>
    <message>
        <source>Aenderungen verwerfen?</source>
        <translation>Änderungen verwerfen?</translation>
    </message>
</context>
<context>
    <name>ScannerResetSettingsScreen</name>
    <message>
        <source>Die Scanmode-Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.</source>
        <translation>Die Scanmode-Einstellungen werden auf die Auslieferungswerte zurückgesetzt.</translation>
    </message>
    <message>
        <source>Die Einstellungen des Aufnahme-Workflows werden auf die Auslieferungswerte zurueckgesetzt.</source>
        <translation>Die Einstellungen des Aufnahme-Workflows werden auf die Auslieferungswerte zurückgesetzt.</translation>
    </message>
    <message>
        <source>Sind Sie sicher?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Die Werte wurden auf den Auslieferungszustand zurueckgesetzt.</source>
        <translation>Die Werte wurden auf den Auslieferungszustand zurückgesetzt.</translation>
    </message>
    <message>
        <source>Die Werte konnten nicht zurueckgesetzt werden.</source>
        <translation>Die Werte konnten nicht zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>Es gibt hier keine Werte zum Zuruecksetzen; es wurde nichts geaendert.</source>
        <translation>Es gibt hier keine Werte zum Zurücksetzen; es wurde nichts geändert.</translation>
    </message>
</context>
<context>
    <name>WorkflowFactoryTechnician</name>
    <message>
        <source>Die Zaehler konnten nicht zurueckgesetzt werden.</source>
        <translation>Die Zähler konnten nicht zurückgesetzt werden.</translation>
    </message>
    <message>
        <source>Die Zählerwerte wurden auf 0 gesetzt.</source>
        <translation>Die Zählerwerte wurden auf 0 gesetzt.</translation>
    </message>
    <message>
        <source>Alle Zählerwerte für die Transporteinheit werden auf 0 gesetzt. Wurde eine neue Transporteinheit in das Gerät eingebaut?</source>
        <translation>Alle Zählerwerte für die Transporteinheit werden auf 0 gesetzt. Wurde eine neue Transporteinheit in das Gerät eingebaut?</translation>
    </message>
    <message>
        <source>Alle Zählerwerte für die Löscheinheit werden auf 0 gesetzt. Wurde eine neue Löscheinheit in das Gerät eingebaut?</source>
        <translation>Alle Zählerwerte für die Löscheinheit werden auf 0 gesetzt. Wurde eine neue Löscheinheit in das Gerät eingebaut?</translation>
    </message>
    <message>
        <source>Alle Zählerwerte für den Platteneinzug werden auf 0 gesetzt. Wurde ein neuer Platteneinzug in das Gerät eingebaut?</source>
        <translation>Alle Zählerwerte für den Platteneinzug werden auf 0 gesetzt. Wurde ein neuer Platteneinzug in das Gerät eingebaut?</translation>
    </message>
</context>
<context>
    <name>ScannerNetworkSettingsScreen</name>
    <message>
        <source>Der Wert fuer %1 ist ungueltig. Die Netzwerkeinstellungen wurden nicht geschrieben.</source>
        <translation>Der Wert für %1 ist ungültig. Die Netzwerkeinstellungen wurden nicht geschrieben.</translation>
    </message>
    <message>
        <source>Die Netzwerkeinstellungen des Scanners konnten nicht gelesen werden.</source>
        <translation>Die Netzwerkeinstellungen des Scanners konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Der Scanner ist erreichbar unter %1.</source>
        <translation>Der Scanner ist erreichbar unter %1.</translation>
    </message>
</context>
<context>
    <name>TestActionScreen</name>
    <message>
        <source>Bitte Aktion auswaehlen!</source>
        <translation>Bitte Aktion auswählen!</translation>
    </message>
    <message>
        <source>Wert fuer %1 (%2) ist ungueltig</source>
        <translation>Wert für %1 (%2) ist ungültig</translation>
    </message>
    <message>
        <source>%1 kann nicht gewaehlt werden, der Wert wurde nicht geschrieben</source>
        <translation>%1 kann nicht gewählt werden, der Wert wurde nicht geschrieben</translation>
    </message>
</context>
<context>
    <name>ScanMaintenanceScreen</name>
    <message>
        <source>Zuruecksetzen</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Letzte Wartung:</source>
        <translation>Letzte Wartung:</translation>
    </message>
    <message>
        <source>Geplante Wartung noch</source>
        <translation>Geplante Wartung noch</translation>
    </message>
    <message>
        <source>allgemeine Geraeteinspektion</source>
        <translation>allgemeine Geräteinspektion</translation>
    </message>
    <message>
        <source>Transporteinheit</source>
        <translation>Transporteinheit</translation>
    </message>
    <message>
        <source>Der Wartungszaehler wird zurueckgesetzt. Haben Sie die Wartung entsprechend den Anweisungen im Wartungsheft durchgefuehrt?</source>
        <translation>Der Wartungszähler wird zurückgesetzt. Haben Sie die Wartung entsprechend den Anweisungen im Wartungsheft durchgeführt?</translation>
    </message>
    <message>
        <source>Die Wartungszaehler konnten nicht zurueckgesetzt werden.</source>
        <translation>Die Wartungszähler konnten nicht zurückgesetzt werden.</translation>
    </message>
</context>
<context>
    <name>OscilloscopScreen</name>
    <message>
        <source>Zurueck</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>HV</source>
        <translation>HV</translation>
    </message>
    <message>
        <source>Grenzen</source>
        <translation>Grenzen</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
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
        <translation>Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1).</translation>
    </message>
    <message>
        <source>Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1): seine Scanmodi enthalten den Modus des Oszilloskops nicht.</source>
        <translation>Der Scanner hat den Start des Oszilloskops abgelehnt (Fehler %1): seine Scanmodi enthalten den Modus des Oszilloskops nicht.</translation>
    </message>
</context>
<context>
    <name>MessageScreen</name>
    <message>
        <source>Frage</source>
        <translation>Frage</translation>
    </message>
    <message>
        <source>Stoerung</source>
        <translation>Störung</translation>
    </message>
    <message>
        <source>Warnung</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Hinweis</source>
        <translation>Hinweis</translation>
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
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Vor</source>
        <translation>Vor</translation>
    </message>
    <message>
        <source>Schliessen</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Bestaetigen</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Bitte bestaetigen</source>
        <translation>Bitte bestätigen</translation>
    </message>
    <message>
        <source>Meldung %1 von %2</source>
        <translation>Meldung %1 von %2</translation>
    </message>
</context>
<context>
    <name>AlarmScreen</name>
    <message>
        <source>Bestaetigt</source>
        <translation>Bestätigt</translation>
    </message>
    <message>
        <source>Nicht bestaetigt</source>
        <translation>Nicht bestätigt</translation>
    </message>
</context>
<context>
    <name>DiaShow</name>
    <message>
        <source>Zum Beenden Touchscheibe lange gedrueckt halten.</source>
        <translation>Zum Beenden den Bildschirm lange gedrückt halten.</translation>
    </message>
    <message>
        <source>Keine Bilder vorhanden!</source>
        <translation>Keine Bilder vorhanden!</translation>
    </message>
</context>
<context>
    <name>FactorySettingsScreen</name>
    <message>
        <source>Alle Einstellungen werden auf die Auslieferungswerte zurueckgesetzt.</source>
        <translation>Alle Einstellungen werden auf die Auslieferungswerte zurückgesetzt.</translation>
    </message>
    <message>
        <source>Sind Sie sicher?</source>
        <translation>Sind Sie sicher?</translation>
    </message>
    <message>
        <source>Bitte starten Sie das Geraet neu.</source>
        <translation>Bitte starten Sie das Gerät neu.</translation>
    </message>
    <message>
        <source>Die Einstellungen konnten nicht zurueckgesetzt werden.</source>
        <translation>Die Einstellungen konnten nicht zurückgesetzt werden.</translation>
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
        <translation>Bearbeiten</translation>
    </message>
</context>
<context>
    <name>ImageDataScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Bilddatenbearbeitung</source>
        <translation>Bilddaten bearbeiten</translation>
    </message>
    <message>
        <source>Objekt</source>
        <translation>Objekt</translation>
    </message>
    <message>
        <source>Beschreibung</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Roentgenplatz</source>
        <translation>Röntgenplatz</translation>
    </message>
    <message>
        <source>Roentgenparameter</source>
        <translation>Röntgenparameter</translation>
    </message>
    <message>
        <source>selektiert</source>
        <translation>ausgewählt</translation>
    </message>
    <message>
        <source>Bearbeiten</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Die Bilddaten konnten nicht im Scanner gespeichert werden.</source>
        <translation>Die Bilddaten konnten nicht im Scanner gespeichert werden.</translation>
    </message>
</context>
<context>
    <name>ImageDataSelector</name>
    <message>
        <source>K.-Nr.</source>
        <translation>K.-Nr.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Datum</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Uhrzeit</source>
        <translation>Uhrzeit</translation>
    </message>
    <message>
        <source>Grauwerte</source>
        <translation>Grauwerte</translation>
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
        <translation>mittel</translation>
    </message>
    <message>
        <source>Modus</source>
        <translation>Modus</translation>
    </message>
</context>
<context>
    <name>ScannerCalibrationScreen</name>
    <message>
        <source>Backlight</source>
        <translation>Helligkeit</translation>
    </message>
</context>
<context>
    <name>ScannerModeEditScreen</name>
    <message>
        <source>Die Modi konnten nicht zum Scanner gesendet werden.</source>
        <translation>Die Modi konnten nicht zum Scanner gesendet werden.</translation>
    </message>
    <message>
        <source>Modus loeschen?</source>
        <translation>Modus löschen?</translation>
    </message>
</context>
<context>
    <name>ScannerModeEditWorkflow</name>
    <message>
        <source>Die Modusbeschreibung konnte nicht gelesen werden.</source>
        <translation>Die Modusbeschreibung konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1 (englisch)</source>
        <translation>%1 (englisch)</translation>
    </message>
</context>
<context>
    <name>ScribbleScreen</name>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>SpinBoxScreen</name>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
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
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Password falsch!</source>
        <translation>Passwort falsch!</translation>
    </message>
</context>
<context>
    <name>WlanSearchScreen</name>
    <message>
        <source>WLAN Suche ...</source>
        <translation>WLAN-Suche ...</translation>
    </message>
    <message>
        <source>Keine WLAN-Knoten gefunden.</source>
        <translation>Keine WLAN-Netze gefunden.</translation>
    </message>
</context>
<context>
    <name>WlanSettingsScreen</name>
    <message>
        <source>Das WLAN konnte nicht eingerichtet werden.</source>
        <translation>Das WLAN konnte nicht eingerichtet werden.</translation>
    </message>
</context>
<context>
    <name>OperatingTimeOwerSetter</name>
    <message>
        <source>Montag</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Dienstag</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Mittwoch</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Donnerstag</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Freitag</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Samstag</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Sonntag</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>Abbrechen</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Neu</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Loeschen</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>(ungueltig)</source>
        <translation>(ungültig)</translation>
    </message>
</context>
<context>
    <name>DataInputField</name>
    <message>
        <source>Januar</source>
        <translation>Januar</translation>
    </message>
    <message>
        <source>Februar</source>
        <translation>Februar</translation>
    </message>
    <message>
        <source>Maerz</source>
        <translation>März</translation>
    </message>
    <message>
        <source>April</source>
        <translation>April</translation>
    </message>
    <message>
        <source>Mai</source>
        <translation>Mai</translation>
    </message>
    <message>
        <source>Juni</source>
        <translation>Juni</translation>
    </message>
    <message>
        <source>Juli</source>
        <translation>Juli</translation>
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
        <translation>Oktober</translation>
    </message>
    <message>
        <source>November</source>
        <translation>November</translation>
    </message>
    <message>
        <source>Dezember</source>
        <translation>Dezember</translation>
    </message>
</context>
</TS>
