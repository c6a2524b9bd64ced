<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_MAIN</source>
        <translation>Das Hauptmenü führt zu den Einstellungen, den Ereignissen des Geräts und den Service-Funktionen. Tippen Sie auf eine Zeile, um sie zu öffnen; Zurück kehrt zum vorigen Bildschirm zurück.</translation>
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
        <source>TXT_HELP_SCANNERSTARTSCREEN</source>
        <translation>Tippen Sie auf einen Arbeitsablauf, um den Scanner zu verbinden und den Ablauf zu beginnen; die Pfeile zeigen weitere Abläufe. Einstellungen öffnet das Service-Menü. Übernimmt ein PC den Scanner oder warten Aufträge, öffnet sich der passende Ablauf von selbst.</translation>
    </message>
</context>
</TS>
