<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>TransCommon</name>
    <message>
        <source>TXT_MAIN</source>
        <translation>Main menu</translation>
    </message>
    <message>
        <source>TXT_MENU_SETTINGS</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>TXT_MENU_EVENTS</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>TXT_MENU_SERVICE</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>TXT_MENU_HELP</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>TXT_MENU_NETWORK</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>TXT_MENU_LANGUAGE</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>TXT_MENU_DATETIME</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>TXT_MENU_OPTIMES</source>
        <translation>Operating times</translation>
    </message>
    <message>
        <source>TXT_MENU_CALIBRATION</source>
        <translation>Calibrate touch</translation>
    </message>
    <message>
        <source>TXT_MENU_PERFORMANCE</source>
        <translation>Network performance</translation>
    </message>
    <message>
        <source>TXT_DEVICE_NAME</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>TXT_KEY_SOUND</source>
        <translation>Key sound</translation>
    </message>
    <message>
        <source>TXT_NET_DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>TXT_NET_ADDRESS</source>
        <translation>IP address</translation>
    </message>
    <message>
        <source>TXT_NET_MASK</source>
        <translation>Subnet mask</translation>
    </message>
    <message>
        <source>TXT_NET_GATEWAY</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>TXT_NET_SERVER</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>TXT_LANG_DE</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>TXT_LANG_EN</source>
        <translation>English</translation>
    </message>
    <message>
        <source>TXT_BUTTON_BACK</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>TXT_BUTTON_HOME</source>
        <translation>Home</translation>
    </message>
    <message>
        <source>TXT_SCREENHEADLINE_HELP</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>TXT_MENU_WLAN</source>
        <translation>WLAN</translation>
    </message>
    <message>
        <source>TXT_WLAN_SSID</source>
        <translation>Network name</translation>
    </message>
    <message>
        <source>TXT_WLAN_PASSPHRASE</source>
        <translation>Passphrase</translation>
    </message>
    <message>
        <source>TXT_BUTTON_SEARCH</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>TXT_USER_1</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>TXT_USER_2</source>
        <translation>Practice</translation>
    </message>
    <message>
        <source>TXT_USER_3</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>TXT_USER_4</source>
        <translation>Factory</translation>
    </message>
    <message>
        <source>TXT_OBJ_HEAD</source>
        <translation>Imaged object</translation>
    </message>
    <message>
        <source>TXT_OBJ_INTRA</source>
        <translation>Intraoral</translation>
    </message>
    <message>
        <source>TXT_OBJ_JAWS</source>
        <translation>Quadrants</translation>
    </message>
    <message>
        <source>TXT_OBJ_CEPH</source>
        <translation>Cephalometric</translation>
    </message>
    <message>
        <source>TXT_OBJ_PANO</source>
        <translation>Panoramic</translation>
    </message>
    <message>
        <source>TXT_OBJ_FRONT</source>
        <translation>Front tooth</translation>
    </message>
    <message>
        <source>TXT_OBJ_MOLAR</source>
        <translation>Molar</translation>
    </message>
    <message>
        <source>TXT_OBJ_BITEWING</source>
        <translation>Bitewing</translation>
    </message>
    <message>
        <source>TXT_OBJ_Q1</source>
        <translation>Quadrant 1</translation>
    </message>
    <message>
        <source>TXT_OBJ_Q2</source>
        <translation>Quadrant 2</translation>
    </message>
    <message>
        <source>TXT_OBJ_Q3</source>
        <translation>Quadrant 3</translation>
    </message>
    <message>
        <source>TXT_OBJ_Q4</source>
        <translation>Quadrant 4</translation>
    </message>
    <message>
        <source>TXT_MENU_XRAYLOCATIONS</source>
        <translation>X-ray stations</translation>
    </message>
    <message>
        <source>TXT_XRAY_NAME</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>TXT_XRAY_CURRENT</source>
        <translation>Tube current</translation>
    </message>
    <message>
        <source>TXT_XRAY_VOLTAGE</source>
        <translation>Voltage</translation>
    </message>
    <message>
        <source>TXT_XRAY_EXPOSURE</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>TXT_XRAY_DOSE</source>
        <translation>Dose</translation>
    </message>
    <message>
        <source>TXT_FACTORYRESET_PERFORMED</source>
        <translation>The scanner&apos;s factory settings have been restored.</translation>
    </message>
    <message>
        <source>TXT_FWUPDATE_DONE</source>
        <translation>The scanner&apos;s firmware has been updated successfully.</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_SCAN</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_QUICK_ALL</source>
        <translation>Quick scan</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_QUICK_INTRA</source>
        <translation>Intraoral</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_QUICK_OPG</source>
        <translation>OPG</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_SERVICE</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>TXT_PATIENT</source>
        <translation>Patient</translation>
    </message>
    <message>
        <source>TXT_VET_PATIENT</source>
        <translation>Animal</translation>
    </message>
    <message>
        <source>TXT_PROJECT</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>TXT_INFO_SDCARD_MANAGEMENT</source>
        <translation>Images on the memory card</translation>
    </message>
    <!-- Scanning from the home screen -->
    <message>
        <source>TXT_TRANSPORT_BACKWARD</source>
        <translation>Backward</translation>
    </message>
    <message>
        <source>TXT_TRANSPORT_FORWARD</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>TXT_TRANSPORT_STOP</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>TXT_PREVIEW_NAME</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>TXT_BUTTONBACK_SCANFAST</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>TXT_INFO_SCANPROJECT_MODUS</source>
        <translation>Scan mode</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_SCANSERVICE</source>
        <translation>Service scan</translation>
    </message>
    <message>
        <source>TXT_INFO_SCANMANAGER_JOBS</source>
        <translation>Jobs</translation>
    </message>
    <message>
        <source>TXT_BUTTONBACK_SCANMANAGER</source>
        <translation>Jobs</translation>
    </message>
    <message>
        <source>TXT_LAST_PATIENT</source>
        <translation>Last patient</translation>
    </message>
    <message>
        <source>TXT_VET_LAST_PATIENT</source>
        <translation>Last animal</translation>
    </message>
    <message>
        <source>TXT_PROJECT_LAST</source>
        <translation>Last project</translation>
    </message>
    <message>
        <source>TXT_INFO_SCANPROJECT_PATIENTDATA</source>
        <translation>Patient data</translation>
    </message>
    <message>
        <source>TXT_INFO_VET_SCANPROJECT_PATIENTDATA</source>
        <translation>Animal data</translation>
    </message>
    <message>
        <source>TXT_INFO_NDT_SCANPROJECT_PROJECTDATA</source>
        <translation>Project data</translation>
    </message>
    <message>
        <source>TXT_INFO_SCANPROJECT_XRAYLOCATION</source>
        <translation>X-ray station</translation>
    </message>
    <message>
        <source>TXT_INFO_SCANPROJECT_XRAY</source>
        <translation>X-ray values</translation>
    </message>
    <message>
        <source>TXT_BUTTONBACK_SCAN</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>TXT_PATIENT_ID</source>
        <translation>Patient ID</translation>
    </message>
    <message>
        <source>TXT_PATIENT_LASTNAME</source>
        <translation>Last name</translation>
    </message>
    <message>
        <source>TXT_PATIENT_FIRSTNAME</source>
        <translation>First name</translation>
    </message>
    <message>
        <source>TXT_MENU_SCANSERVICE</source>
        <translation>Scanner service</translation>
    </message>
    <message>
        <source>TXT_MENU_REPORT</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>TXT_MENU_CLEANING</source>
        <translation>Cleaning</translation>
    </message>
    <message>
        <source>TXT_MENU_RESET_MODES</source>
        <translation>Reset scan modes</translation>
    </message>
    <message>
        <source>TXT_MENU_RESET_WORKFLOW</source>
        <translation>Reset capture workflow</translation>
    </message>
    <message>
        <source>TXT_MENU_REPAIR_TRANSPORT</source>
        <translation>New transport unit</translation>
    </message>
    <message>
        <source>TXT_MENU_REPAIR_ERASER</source>
        <translation>New eraser unit</translation>
    </message>
    <message>
        <source>TXT_MENU_REPAIR_ENTRY</source>
        <translation>New plate entry</translation>
    </message>
    <message>
        <source>TXT_MENU_SCANNER_NETWORK</source>
        <translation>Scanner network</translation>
    </message>
    <message>
        <source>TXT_MENU_SENSORS_PEMO</source>
        <translation>Sensors (Pemo)</translation>
    </message>
    <message>
        <source>TXT_MENU_SENSORS_TARSEL</source>
        <translation>Sensors (Tarsel)</translation>
    </message>
    <message>
        <source>TXT_MENU_ACTIONS_PEMO</source>
        <translation>Actuators (Pemo)</translation>
    </message>
    <message>
        <source>TXT_MENU_ACTIONS_TARSEL</source>
        <translation>Actuators (Tarsel)</translation>
    </message>
    <message>
        <source>TXT_MENU_MAINTENANCE</source>
        <translation>Maintenance</translation>
    </message>
    <message>
        <source>TXT_NET_HOST</source>
        <translation>Device name</translation>
    </message>
    <message>
        <source>TXT_NET_IFACE</source>
        <translation>Interface</translation>
    </message>
    <message>
        <source>TXT_NET_MAC</source>
        <translation>MAC address</translation>
    </message>
    <message>
        <source>TXT_SENSOR_SYSTEMTEMP</source>
        <translation>Mainboard temperature</translation>
    </message>
    <message>
        <source>TXT_SENSOR_LASERTEMP</source>
        <translation>Laser temperature</translation>
    </message>
    <message>
        <source>TXT_SENSOR_ERASERTEMP</source>
        <translation>Eraser temperature</translation>
    </message>
    <message>
        <source>TXT_SENSOR_VOLTAGEPMT</source>
        <translation>PMT high voltage</translation>
    </message>
    <message>
        <source>TXT_SENSOR_VOLTAGE1</source>
        <translation>Supply 1</translation>
    </message>
    <message>
        <source>TXT_SENSOR_VOLTAGE2</source>
        <translation>Supply 2</translation>
    </message>
    <message>
        <source>TXT_SENSOR_VOLTAGE3</source>
        <translation>Supply 3</translation>
    </message>
    <message>
        <source>TXT_SENSOR_PENTARPM</source>
        <translation>Polygon mirror</translation>
    </message>
    <message>
        <source>TXT_SENSOR_PENTALOCKED</source>
        <translation>Mirror locked</translation>
    </message>
    <message>
        <source>TXT_SENSOR_LASERLEVEL</source>
        <translation>Laser power</translation>
    </message>
    <message>
        <source>TXT_SENSOR_SPEED</source>
        <translation>Transport speed</translation>
    </message>
    <message>
        <source>TXT_SENSOR_POSITION</source>
        <translation>Transport position</translation>
    </message>
    <message>
        <source>TXT_SENSOR_ONTIME</source>
        <translation>Operating time</translation>
    </message>
    <message>
        <source>TXT_SENSOR_TRANSPORTRUN</source>
        <translation>Transport run</translation>
    </message>
    <message>
        <source>TXT_SENSOR_IMAGECOUNT</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>TXT_SENSOR_ERR_TRANSPORT</source>
        <translation>Transport faults</translation>
    </message>
    <message>
        <source>TXT_SENSOR_BARRIER_1</source>
        <translation>Light barrier slot 1</translation>
    </message>
    <message>
        <source>TXT_SENSOR_BARRIER_2</source>
        <translation>Light barrier slot 2</translation>
    </message>
    <message>
        <source>TXT_SENSOR_BARRIER_3</source>
        <translation>Light barrier slot 3</translation>
    </message>
    <message>
        <source>TXT_SENSOR_BARRIER_4</source>
        <translation>Light barrier slot 4</translation>
    </message>
    <message>
        <source>TXT_SENSOR_SIZE_1</source>
        <translation>Size barrier 1</translation>
    </message>
    <message>
        <source>TXT_SENSOR_SIZE_2</source>
        <translation>Size barrier 2</translation>
    </message>
    <message>
        <source>TXT_SENSOR_SIZE_3</source>
        <translation>Size barrier 3</translation>
    </message>
    <message>
        <source>TXT_SENSOR_MAINTINTERVAL</source>
        <translation>Maintenance interval</translation>
    </message>
    <message>
        <source>TXT_SENSOR_MAINTDISTANCE</source>
        <translation>Maintenance distance</translation>
    </message>
    <message>
        <source>TXT_ACTION_PENTA_ON</source>
        <translation>Mirror on</translation>
    </message>
    <message>
        <source>TXT_ACTION_PENTA_OFF</source>
        <translation>Mirror off</translation>
    </message>
    <message>
        <source>TXT_ACTION_PMT_ON</source>
        <translation>PMT on</translation>
    </message>
    <message>
        <source>TXT_ACTION_PMT_OFF</source>
        <translation>PMT off</translation>
    </message>
    <message>
        <source>TXT_ACTION_MAINTINTERVAL</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>TXT_ACTION_TRANSPORT_ON</source>
        <translation>Transport on</translation>
    </message>
    <message>
        <source>TXT_ACTION_TRANSPORT_OFF</source>
        <translation>Transport off</translation>
    </message>
    <message>
        <source>TXT_ACTION_MAINTDISTANCE</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>TXT_MENU_OSCILLOSCOPE</source>
        <translation>Oscilloscope</translation>
    </message>
    <message>
        <source>TXT_MENU_DEVICE</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>TXT_MENU_USERLEVEL</source>
        <translation>User level</translation>
    </message>
    <message>
        <source>TXT_MENU_FACTORY</source>
        <translation>Factory settings</translation>
    </message>
    <message>
        <source>TXT_MENU_DISPLAY</source>
        <translation>Display</translation>
    </message>
    <message>
        <source>TXT_MENU_BRIGHTNESS</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>TXT_MENU_OBJECTFILTER</source>
        <translation>Imaged objects</translation>
    </message>
    <message>
        <source>TXT_MENU_MODES</source>
        <translation>Scan modes</translation>
    </message>
    <message>
        <source>TXT_MENU_MODES_EDIT</source>
        <translation>Edit scan modes</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_IMAGE_PATIENT</source>
        <translation>Patients</translation>
    </message>
    <message>
        <source>TXT_WORKFLOW_IMAGES</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>TXT_MODES_root</source>
        <translation>General</translation>
    </message>
    <message>
        <source>TXT_MODES_ModeName</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>TXT_MODES_ModeFlags</source>
        <translation>Mode class</translation>
    </message>
    <message>
        <source>TXT_MODES_Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>TXT_MODES_Res_X</source>
        <translation>Resolution X</translation>
    </message>
    <message>
        <source>TXT_MODES_Res_Y</source>
        <translation>Resolution Y</translation>
    </message>
    <message>
        <source>TXT_MODES_Scanner</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>TXT_MODES_PMT_HV</source>
        <translation>PMT voltage</translation>
    </message>
    <message>
        <source>TXT_MODES_Laser</source>
        <translation>Laser power</translation>
    </message>
    <message>
        <source>TXT_MODES_Pentaspd</source>
        <translation>Mirror speed</translation>
    </message>
    <message>
        <source>TXT_MODES_LampOnTime</source>
        <translation>Erase time</translation>
    </message>
</context>
</TS>
