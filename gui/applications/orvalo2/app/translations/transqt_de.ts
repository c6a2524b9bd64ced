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
        <source>Unbekannter Fehlertext</source>
        <translation>Unbekannter Fehlertext</translation>
    </message>
    <message>
        <source>Internal Informations:</source>
        <translation>Interne Informationen:</translation>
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
        <source>Der Scan konnte nicht gestartet werden.</source>
        <translation>Der Scan konnte nicht gestartet werden.</translation>
    </message>
</context>
<context>
    <name>ScanPreviewScreen</name>
    <message>
        <source>Problembehebung</source>
        <translation>Problembehebung</translation>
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
        <translation>Recover</translation>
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
</TS>
