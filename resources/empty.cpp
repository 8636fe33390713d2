// Stands in for the artwork until there is some.
