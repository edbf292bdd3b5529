// Open, Save, Print
