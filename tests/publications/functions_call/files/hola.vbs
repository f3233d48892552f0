{Folvane Function}
Language=VBScript
{End}
MsgBox "hola"
