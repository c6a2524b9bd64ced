<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TransHelp</name>
    <message>
        <source>TXT_HELP_NETWORK</source>
        <translation>&lt;b&gt;Netzwerk&lt;/b&gt;&lt;br&gt;Die Adresse des Scanners eingeben.</translation>
    </message>
</context>
</TS>
