// frmCom, frmProgressBar
