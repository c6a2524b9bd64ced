<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransTechnical</name>
    <message>
        <source>TXT_ONSCREEN_DATE_FORMAT</source>
        <translation>dd/MM/yyyy</translation>
    </message>
    <message>
        <source>TXT_ONSCREEN_TIME_FORMAT</source>
        <translation>HH:mm</translation>
    </message>
    <message>
        <source>TXT_ONSCREEN_TIMESHORT_FORMAT</source>
        <translation>HH:mm</translation>
    </message>
</context>
</TS>
