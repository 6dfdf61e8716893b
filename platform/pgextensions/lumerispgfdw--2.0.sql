\echo Use "CREATE EXTENSION lumerispgfdw" to load this file. \quit
CREATE FOREIGN DATA WRAPPER lumerispgfdw;
