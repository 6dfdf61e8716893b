\echo Use "ALTER EXTENSION lumerispgfdw UPDATE" to load this file. \quit
