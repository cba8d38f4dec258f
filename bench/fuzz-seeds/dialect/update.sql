UPDATE tAuftrag SET flKanzlei = 2 FROM tAuftrag a INNER JOIN Person_v4 p ON p.Ps_Id = a.flMandant WHERE a.flKanzlei = 1 AND p.Ps_Name <> 'O''Brien' -- note
