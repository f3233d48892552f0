{Folvane Function}
Language=JScript
Param=[n]|Number
Param=[destino]|Variable
{End}
var texto = String([n]) + " desde JScript";
Publication.fvSetVar("[destino]", texto);
