{Folvane Function}
Language=JScript
Param=[x]|Number
Param=[res]|Variable
{End}
var v = [x] * 2;
Publication.fvSetVar("[res]", String(v));
Publication.fvExecAction('SetVar "[desdeJs]" "[res]"');
