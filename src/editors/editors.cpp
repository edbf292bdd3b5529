// frmSysData, frmChanData
