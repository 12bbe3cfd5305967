namespace brov_placeholder { int unused = 0; }
