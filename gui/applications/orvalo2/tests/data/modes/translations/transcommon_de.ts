<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_MODES_ModeName</source>
        <translation>Modusname</translation>
    </message>
    <message>
        <source>TXT_MODES_PMT_HV</source>
        <translation>Hochspannung</translation>
    </message>
    <message>
        <source>TXT_MODES_Operations</source>
        <translation>Betrieb</translation>
    </message>
    <message>
        <source>TXT_MODES_soft</source>
        <translation>weich</translation>
    </message>
</context>
</TS>
