// QSerialPort link
