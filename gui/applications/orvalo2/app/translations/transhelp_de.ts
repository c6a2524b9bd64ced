<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_MAIN</source>
        <translation>Die Einstellungen führen zu den Einstellungen des Geräts (Netzwerk, Sprache, Datum und Uhrzeit, Betriebszeiten, Anzeige), den Ereignissen, der Benutzerebene und der Reinigung; ab der Benutzerebene Service auch zu den Werkzeugen des Technikers. Tippen Sie auf eine Zeile, um sie zu öffnen; Zurück führt zum Startbildschirm.</translation>
    </message>
    <message>
        <source>TXT_HELP_SETTINGS</source>
        <translation>Hier stellen Sie Netzwerk, Sprache, Datum und Uhrzeit sowie die Betriebszeiten des Geräts ein.</translation>
    </message>
    <message>
        <source>TXT_HELP_SERVICE</source>
        <translation>Die Service-Funktionen sind für den Techniker: Kalibrierung des Touch-Bildschirms und die Leistung der Netzwerkverbindung.</translation>
    </message>
    <message>
        <source>TXT_HELP_OBJECTS</source>
        <translation>Wählen Sie die aufgenommenen Objekte. Eine Zeile mit einer Gruppe öffnet die Gruppe; Zurück führt eine Ebene höher, OK übernimmt die Auswahl.</translation>
    </message>
    <message>
        <source>TXT_HELP_QUADRANTS</source>
        <translation>Tippen Sie auf die Quadranten, die aufgenommen werden; ein zweites Tippen hebt die Wahl auf.</translation>
    </message>
    <message>
        <source>TXT_HELP_IMAGEPROCESSORSCREEN</source>
        <translation>Mit den Pfeilen blättern Sie durch die Bilder. Tippen Sie auf das Bild oder auf Bearbeiten, um es zu öffnen; Löschen entfernt es im Scanner; Bildinfo zeigt die Grauwerte und die Patientendaten. Fertig beendet die Bildbearbeitung.</translation>
    </message>
    <!-- Scanning from the home screen -->
    <message>
        <source>TXT_HELP_SCANPREPARESCREEN</source>
        <translation>Der Scanner ist bereit. Führen Sie die Speicherfolie in den Schacht ein; der Scan beginnt von selbst. Beenden schließt den Scan ab, Löschen schaltet das Löschen der Folien ein oder aus.</translation>
    </message>
    <message>
        <source>TXT_HELP_MODESELECTIONSCREEN</source>
        <translation>Wählen Sie den Scanmodus für diesen Scan. Weiter startet den Scan, Abbrechen kehrt zum Startbildschirm zurück.</translation>
    </message>
    <message>
        <source>TXT_HELP_SCANNERSTARTSCREEN</source>
        <translation>Tippen Sie auf einen Arbeitsablauf, um den Scanner zu verbinden und den Ablauf zu beginnen; die Pfeile zeigen weitere Abläufe. Einstellungen öffnet das Service-Menü. Übernimmt ein PC den Scanner oder warten Aufträge, öffnet sich der passende Ablauf von selbst.</translation>
    </message>
    <message>
        <source>TXT_HELP_PROJECTSCREEN</source>
        <translation>Geben Sie die Daten des Patienten ein. „Letzter Patient“ holt die Werte des letzten Auftrags zurück. Weiter führt zur Auswahl des Aufnahmeobjekts.</translation>
    </message>
    <message>
        <source>TXT_HELP_XRAYSETTINGSSCREEN</source>
        <translation>Prüfen oder ändern Sie die Belichtungswerte dieser Aufnahme. Weiter startet den Scan.</translation>
    </message>
    <message>
        <source>TXT_HELP_SCANSERVICE</source>
        <translation>Die Einstellungen des Geräts, die Ereignisse, die Benutzerebene, die Hilfe, die Reinigung und die Werkzeuge des Technikers: der Bericht des Scanners, die Sensoren und Aktoren, das Oszilloskop, die Wartung, das Zurücksetzen und die Zähler nach dem Tausch einer Baugruppe. Ab der Benutzerebene Service das Service-Menü, ab Werk die Werkseinstellungen. Zurück führt zum Startbildschirm.</translation>
    </message>
    <message>
        <source>TXT_HELP_DISPLAY</source>
        <translation>Die Helligkeit des Bildschirms und die Kalibrierung des Touchscreens.</translation>
    </message>
</context>
</TS>
