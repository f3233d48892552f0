{Folvane Function}
Language=JavaScript
{End}
Publication.fvSetVar("[antesDeJs]", "si");
throw new Error("fallo");
