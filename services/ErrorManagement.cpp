/*
 * Turns a numeric error code into a message in English or French. GetErrorText sends codes from
 * -10000 upward to the library's table and lower codes to the application's. BuildText then asks
 * FindRow, which maps any code ending in 01 to 03 to that table's generic rows and otherwise
 * searches the table's own rows. A code with no row gets the table's unknown-code text with the
 * number appended. Compile-time checks keep each row reachable, unique and worded, and keep the
 * listed codes without text out of both tables.
 */
#include "services/ErrorManagement.h"

#include "services/Language.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace juv {

namespace {

// One message in both languages. The views point at string literals, which live for the whole
// program, so rows in the constant tables, and the pointers FindRow returns to them, stay valid
// across calls.
struct ErrorRow {
    // Matched by exact equality. GenericRemainder also decides whether a row with this code can be
    // reached at all.
    int32_t code;
    // Used for any language but French, after the "error: " prefix.
    std::string_view english;
    // Used only when the language equals kLanguageFrench, after the "erreur : " prefix.
    std::string_view french;
};

// The cryptographic library's codes; a few codes of the two curves share the arithmetic's texts.
constexpr std::array kCryptoErrors = std::to_array<ErrorRow>({
    {-4, "a is less than b in subtraction!", "a est inférieur à b dans la soustraction !"},
    {-911, "a is less than b in subtraction!", "a est inférieur à b dans la soustraction !"},
    {-5, "can't decrement a because a == 0!", "on ne peut pas décrémenter a car a = 0"},
    {-912, "can't decrement a because a == 0!", "on ne peut pas décrémenter a car a = 0"},
    {-7, "division by zero!", "division par zero !"},
    {-8, "a modulus is equal to zero!", "le modulo est égal à 0 !"},
    {-9, "in Montgomery, m' is not equal to -m^(-1) mod 2^16!",
     "dans Montgomery, m' n'est pas égal à -m^(-1) mod 2^16 !"},
    {-913, "in Montgomery, m' is not equal to -m^(-1) mod 2^16!",
     "dans Montgomery, m' n'est pas égal à -m^(-1) mod 2^16 !"},
    {-10, "the gcd of a and mod is not 1 so it's impossible to compute the inverse of Mod(a, mod)",
     "le pgcd de a et mod n'est pas 1 donc c'est impossible de calculer l'inverse de Mod(a, mod)"},
    {-11, "in Barrett reduction, the element x is too long!", "dans Barrett reduction, l'élément x est trop long !"},
    {-12, "the generation of random int fails!", "la génération d'un entier aléatoire a échoué !"},
    {-13, "the second operand is too little in division!", "le second opérateur est trop petit dans la division !"},
    {-14, "the divisor is greater than the dividend in division!",
     "le diviseur est plus grand que le dividende dans la division !"},
    {-15, "in Montgomery, the operands x and y are too big compared to m!",
     "dans Montgomery, les opérandes x et y sont trop grands par rapport à m !"},
    {-16, "the input of HexaToChar is not hexa!", "l'entrée de HexaToChar n'est pas hexadécimale !"},
    {-17, "the generation of random int fails!", "la génération d'un entier aléatoire a échoué !"},
    {-100, "in SHA 2, the operands must be 32-bit elements or 64-bit elements!",
     "dans SHA 2, les opérandes doivent être des éléments de 32 bits ou de 64 bits !"},
    {-104, "SHA 2 versions are 256 or 512!", "Les versions de SHA2 sont 256 ou 512 !"},
    {-105, "in SHA 2, the message to hash is too long !", "dans SHA 2, le message à hacher est trop long !"},
    {-106, "The HMAC is not the right one!", "le HMAC n'est pas correct !"},
    {-200, "in AES GCM, the tag is not the correct one!", "dans AES GCM, le tag n'est pas correct !"},
    {-204, "in AES, the length of the tag T must be < 128 bits!",
     "dans AES, la longueur du tag T doit être <= 128 bits !"},
    {-205, "in AES MAC, the tag is not the correct one!", "dans AES MAC, le tag n'est pas correct !"},
    {-206, "AES uses key size 128, 192 or 256 bits!", "AES utilise des longueurs de clé de 128, 192 ou 256 bits !"},
    {-207, "in AES, the cipher text must have a length multiple of 128 bits!",
     "dans AES, le chiffré doit avoir une longueur multiple de 128 bits !"},
    {-208, "in AES, the cipher text cannot be decrypted because the padding is not correct!",
     "dans AES, le texte chiffré ne peut pas être déchiffré car le bourrage n'est pas correct !"},
    {-209, "in AES, the mode must be ECB, CBC, OFB CTR, MAC or GCM!",
     "dans AES, le mode doit être ECB, CBC, OFB CTR, MAC ou GCM !"},
    {-210, "in AES, the length of the block is not a multiple of 16!",
     "dans AES, la longueur du bloc n'est pas un multiple de 16 !"},
    {-211, "in AES with no padding, the length of the clear text must be a multiple of 16 bytes!",
     "dans AES sans bourrage, la longueur du texte clair doit être un multiple de 16 octets !"},
    {-212, "in AES, the cipher text is too little to be decrypted!",
     "dans AES, le chiffré est trop petit pour être déchiffré !"},
    {-213, "in AES decryption algorithm, the length of the block is not a multiple of 16!",
     "dans le déchiffrement AES, la longueur du bloc n'est pas un multiple de 16 !"},
    {-214, "in AES encryption algorithm, the length of the block is not a multiple of 16!",
     "dans le chiffrement AES, la longueur du bloc n'est pas un multiple de 16 !"},
    {-300, "the length of the RSA modulus must be 1024, 2048, 3072 or 4096! ",
     "la longueur du modulo RSA doit être 2048, 3072 or 4096 ! "},
    {-304, "in RSA, the parameter e must be odd and 2^16 < e < 2^256",
     "dans RSA, le paramètre e doit être impair et 2^16 < e < 2^256"},
    {-307, "in RSA, the length of the seed is not correct!", "dans RSA, la longueur de la graine n'est pas correcte !"},
    {-309, "the generation of the provable primes fails", "la génération des nombres premiers prouvables a échoué"},
    {-310, "the generation of a random prime fails", "la génération d'un nombre premier aléatoire a échoué"},
    {-311, "in RSA, the message is too long!", "dans RSA, le message est trop long !"},
    {-313, "in RSA OAEP, the label is too long!", "dans RSA OAEP, le label est trop long !"},
    {-314, "in RSA OAEP, the decryption fails!", "dans RSA OAEP, le déchiffrement a échoué !"},
    {-315, "in RSA PSS, the encoding fails!", "dans RSA PSS, l'encodage a échoué !"},
    {-316, "in RSA PSS, the signature is inconsistent!", "dans RSA PSS, la signature n'est pas consistente !"},
    {-317, "in Convertchartointbase8_rsa, the length of M < len_m",
     "dans Convertchartointbase8_rsa, la longueur de M < len_m"},
    {-400, "in Ed25519, the element of the field is too long!", "dans Ed25519, l'élément du corps est trop long !"},
    {-404, "a is not modulo Modulo_Field25519!", "a n'est pas modulo Modulo_Field25519 !"},
    {-405, "in Ed25519, P1.z == 0 or P2.z == 0!", "dans Ed25519, P1.z == 0 ou P2.z == 0 !"},
    {-406, "in Ed25519, P1 == P2!", "dans Ed25519, P1 == P2 !"},
    {-407, "in Ed25519, the input is not a square!", "dans Ed25519, l'entrée n'est pas un carré !"},
    {-408, "in Ed25519, the signature is not valid!", "dans Ed25519, la signature n'est pas valide !"},
    {-409, "in Ed25519, in the current point, x*y != z*t", "dans Ed25519, dans le point courant, x*y != z*t"},
    {-500, "in Salsa, the input of the function has a bad length!",
     "dans Salsa, l'entrée de la fonction a une mauvaise longueur !"},
    {-600, "in SPECK, wordSizeBits and/or keySizeBytes are not supported by the algorithm!",
     "dans SPECK, wordSizeBits et/ou keySizeBytes ne sont pas pris en charge par l'algorithme !"},
    {-604, "in SPECK, the length of the key words must be wordSizeBits*keySizeBytes/16!",
     "dans SPECK, la longueur des mots de la clé doit être wordSizeBits*keySizeBytes/16 !"},
    {-605, "in SPECK, the length of the cipher must be a multiple of wordSizeBits/4!",
     "dans SPECK, la longueur du chiffré doit être un multiple de wordSizeBits/4 !"},
    {-606, "in SPECK, the cipher text cannot be decrypted because the padding is not correct!",
     "dans SPECK, le texte chiffré ne peut pas être déchiffré car le remplissage n'est pas correct !"},
    {-607, "in SPECK, the mode must be ECB, CBC or OFB!", "dans SPECK, le mode doit être ECB, CBC ou OFB !"},
    {-608, "in SPECK, the blocks have not the right length!", "dans SPECK, les blocs n'ont pas la bonne longueur !"},
    {-609, "in SPECK with no padding, the length of the clear text must be a multiple of wordSizeBits/4 bytes!",
     "dans SPECK sans remplissage, la longueur du texte clair doit être un multiple de wordSizeBits/4 octets !"},
    {-700, "in ECIES 255-19, the length of the cipher must be a multiple of 16!",
     "dans ECIES 255-19, la longueur du chiffré doit être un multiple de 16 !"},
    {-704, "in ECIES 255-19, the point is not of prime order!",
     "dans ECIES 255-19, le point n'est pas d'ordre premier !"},
    {-705, "in ECIES 255-19, the output buffer is too small!",
     "dans ECIES 255-19, le tampon de sortie est trop petit !"},
    {-800, "in ECIES 511-187, the length of the cipher must be a multiple of 16!",
     "dans ECIES 511-187, la longueur du chiffré doit être un multiple de 16 !"},
    {-804, "in ECIES 511-187, the point is not of prime order!",
     "dans ECIES 511-187, le point n'est pas d'ordre premier !"},
    {-805, "in ECIES 511-187, the output buffer is too small!",
     "dans ECIES 511-187, le tampon de sortie est trop petit !"},
    {-900, "in Ed511187, the element of the field is too long!", "dans Ed511187, l'élément du corps est trop long !"},
    {-904, "a is not modulo Modulo_Field511187!", "a n'est pas modulo Modulo_Field511187 !"},
    {-905, "in Ed511187, P1.z == 0 or P2.z == 0!", "dans Ed511187, P1.z == 0 ou P2.z == 0 !"},
    {-906, "in Ed511187, P1 == P2!", "dans Ed511187, P1 == P2 !"},
    {-907, "in Ed511187, the input is not a square!", "dans Ed511187, l'entrée n'est pas un carré !"},
    {-908, "in Ed511187, the signature is not valid!", "dans Ed511187, la signature n'est pas valide !"},
    {-910, "in Ed511187, the calculated point is not in the curve!",
     "dans Ed511187, le point calculé n'est pas sur la courbe !"},
    {-914, "the curve of the key is unknown!", "la courbe de la clé est inconnue !"},
    {-915, "the private key is not set!", "la clé privée n'est pas définie !"},
    {-1004, "the length of the output is not supported by these SHA-3 basic functions. Please use SHA3XOF instead.",
     "la longueur du buffer en sortie n'est pas supportée par les fonctions SHA3 basiques. Utilisez SHA3XOF à la "
     "place."},
    {-1005,
     "the version is not supported by these SHA-3 Extendable-Output functions. Please use version = 256 or version = "
     "512.",
     "cette version n'est pas supportée par les fonctions SHA-3 Extendable-Output. Utilisez version = 256 ou version = "
     "512."},
    {-1006, "the rate is not correct!", "le rendement n'est pas correct !"},
    {-1405, "In Argon2, the output is too short, must be >= 4!",
     "Dans Argon2, la sortie est trop courte, elle doit être >= 4 !"},
    {-1406, "In Argon2, the state is a reused state!", "Dans Argon2, l'état est un état réutilisé !"},
    {-1409, "In Argon2, the memory must be >= 8!", "Dans Argon2, la mémoire doit être >= 8 !"},
    {-1410, "In Argon2, the memory is too much!", "Dans Argon2, la mémoire est trop grande !"},
    {-1411, "In Argon2, the counter must be >= 1!", "Dans Argon2, le compteur doit être >= 1 !"},
    {-1506, "In Blake2b, the state is a reused state!", "Dans Blake2b, l'état est un état réutilisé !"},
    {-1513, "In Blake2b, the parameters are incorrect!", "Dans Blake2b, les paramètres sont incorrects !"},
});

// The application's codes.
constexpr std::array kAppErrors = std::to_array<ErrorRow>({
    {-10104, "The text is too long!", "Le texte est trop long !"},
    {-10200, "The tag must have a length equal to 0 modulo 8!", "Le tag doit avoir une longueur égale à 0 modulo 8 !"},
    {-10204, "The tag must have a length of maximum 128 bits!",
     "Le tag doit avoir une longueur de 128 bits au maximum !"},
    {-10305, "The password is too long. Must be less than 256 characters",
     "Le mot de passe est trop long. Il doit faire moins de 256 caractères"},
    {-10405, "The password is too long. Must be less than 256 characters",
     "Le mot de passe est trop long. Il doit faire moins de 256 caractères"},
    {-10505, "The maximum of accounts is reached", "Vous avez atteint le maximum de comptes"},
    {-10506, "This account already exists!", "Ce compte existe déjà !"},
    {-10507, "The accounts list is empty", "La liste des comptes est vide"},
    {-10508, "This account is not into the list of accounts!", "Le compte n'est pas dans la liste"},
    {-10509, "The account's server type, ports or fields cannot be stored",
     "Le type de serveur, les ports ou les champs du compte ne peuvent pas être enregistrés"},
    {-10605, "Issue on server during revocation!", "Problème sur le serveur pendant la révocation !"},
    {-10606, "The server refused the password reset request!",
     "Le serveur a refusé la demande de réinitialisation du mot de passe !"},
    {-11204, "The last name field is empty", "Le champ du nom est vide"},
    {-11205, "The email address is too long. Must be less than 256 characters",
     "L'adresse email est trop longue. Elle doit faire moins de 256 caractères"},
    {-11206, "Unable to create certificate's folder!", "Impossible de créer les dossiers contenant les certificats"},
    {-11207, "Unable to create archive's folder!", "Impossible de créer le dossier des archives"},
    {-11208, "Unable to create database", "Impossible de créer la base de données"},
    {-11209, "Parameters file is corrupted!", "Le fichier des paramètres est corrompu !"},
    {-11211, "The database connection fails!", "Problème de connexion à la base de données"},
    {-11212, "The certificate has not the right format!", "Le certificat n'a pas le bon format !"},
    {-11213, "The last name is too long. Must be less than 256 characters",
     "Le nom est trop long. Il doit faire moins de 256 caractères"},
    {-11214, "The first name is too long. Must be less than 256 characters",
     "Le prénom est trop long. Il doit faire moins de 256 caractères"},
    {-11215, "The private key has not the right format!", "La clé privée n'a pas le bon format !"},
    {-11216, "The email address has an invalid format!", "L'adresse email a un format invalide !"},
    {-11217, "Error in a database query!", "Erreur dans l'exécution d'une requête de la base de données"},
    {-11222, "The certificate is already revoked!", "Le certificat est déjà révoqué !"},
    {-11226, "The certificate identifier has not the right length",
     "L'identifiant du certificat n'a pas la bonne longueur"},
    {-11227, "The certificate identifier has not the right format",
     "L'identifiant du certificat n'a pas le bon format"},
    {-11228, "The authority identifier has not the right length",
     "L'identifiant de l'autorité n'a pas la bonne longueur"},
    {-11229, "The authority identifier has not the right format", "L'identifiant de l'autorité n'a pas le bon format"},
    {-11230, "The certificate date has not the right format", "La date du certificat n'a pas le bon format"},
    {-11231, "Unable to sign with this certificate, it is reserved for the encryption",
     "Impossible de signer avec ce certificat, il est réservé au chiffrement"},
    {-11232, "Unable to verify a signature with this certificate, it is reserved for the encryption",
     "Impossible de vérifier une signature avec ce certificat, il est réservé au chiffrement"},
    {-11233, "Unable to decrypt with this certificate, it is reserved for the signature",
     "Impossible de déchiffrer avec ce certificat, il est réservé à la signature"},
    {-11234, "Your first name cannot contain ~ character", "Votre prénom ne peut pas contenir le caractère ~"},
    {-11235, "Your last name cannot contain ~ character", "Votre nom ne peut pas contenir le caractère ~"},
    {-11236, "Your email address cannot contain ~ character",
     "Votre adresse email ne peut pas contenir le caractère ~"},
    {-11237, "The certificate type is wrong", "Le type du certificat est incorrect"},
    {-11238, "The certificate rights are wrong", "Les droits du certificat sont incorrects"},
    {-11239, "The certificate algorithm is wrong", "L'algorithme du certificat est incorrect"},
    {-11240, "The certification authority type is wrong", "Le type de l'autorité de certification est incorrect"},
    {-11241, "The certification authority algorithm is wrong",
     "L'algorithme de l'autorité de certification est incorrect"},
    {-11242, "The CRL is compromised", "La CRL est compromise"},
    {-11246, "The certificate has expired", "Le certificat a expiré"},
    {-11248, "Unable to find the CRL", "Impossible de trouver la CRL"},
    {-11249, "Unable to find the authority certificate", "Impossible de trouver le certificat de l'autorité"},
    {-11250, "This certificate is revoked", "Ce certificat est révoqué"},
    {-11251, "The certificate authority is revoked", "L'autorité de certification est révoquée"},
    {-11252, "The signature is inconsistent", "La signature est incohérente"},
    {-11253, "CRL unverified", "CRL non vérifiée"},
    {-11254, "You cannot delete your own certificate", "Vous ne pouvez pas supprimer votre propre certificat"},
    {-11255, "Unable to find the certificate into the database",
     "Impossible de trouver le certificat dans la base de données"},
    {-11256, "The file does not exist", "Le fichier n'existe pas"},
    {-11257, "This certificate has not been signed by the JUV authority",
     "Ce certificat n'a pas été signé par l'autorité JUV"},
    {-11258, "The salt file is missing while private keys exist!",
     "Le fichier du sel est absent alors que des clés privées existent !"},
    {-11259,
     "The key does not fit in its slot (encrypted files accept only Ed25519, Ed511187 and RSA-2048 certificates)",
     "La clé ne tient pas dans son emplacement (les fichiers chiffrés n'acceptent que les certificats Ed25519, "
     "Ed511187 et RSA-2048)"},
    {-11260, "The authority certificate is not the trusted root",
     "Le certificat de l'autorité n'est pas la racine de confiance"},
    {-11261, "The CRL is older than the stored one", "La CRL est plus ancienne que celle enregistrée"},
    {-11262, "An own certificate and a correspondent's certificate cannot replace each other",
     "Un certificat personnel et celui d'un correspondant ne peuvent pas se remplacer"},
    {-11263, "A certificate signed by the authority cannot be replaced by an unsigned one",
     "Un certificat signé par l'autorité ne peut pas être remplacé par un certificat non signé"},
    {-11264, "The authority's answer is not the certificate that was sent",
     "La réponse de l'autorité n'est pas le certificat envoyé"},
    {-11270, "The mail is no longer in the store", "Le message n'est plus dans la base"},
    {-11271, "This mail is already waiting to be sent", "Ce message attend déjà d'être envoyé"},
    {-11272, "This mail is too large to be opened", "Ce message est trop volumineux pour être ouvert"},
    {-12154, "File search failed", "Recherche de fichier impossible"},
    {-12204, "Incorrect key hash (incorrect password?)", "Hachage de clé incorrect (mot de passe incorrect ?)"},
    {-12214, "Incorrect header hash (file corrupt)", "Hachage d'en-tête incorrect (fichier corrompu)"},
    {-12224, "Incorrect number of recipients", "Nombre de destinataires incorrect"},
    {-12234, "File size mismatch after decompression", "Taille de fichier incohérente après la décompression"},
    {-12235, "Unable to find the private key to decrypt this email",
     "Impossible de trouver la clé privée pour déchiffrer cet email"},
    {-12236, "This is not an encrypted JUV file", "Ce n'est pas un fichier chiffré JUV"},
    {-12304, "Compression failed", "La compression a échoué"},
    {-12314, "A temporary file could not be deleted", "Un fichier temporaire n'a pas pu être supprimé"},
    {-12324, "A temporary file could not be deleted", "Un fichier temporaire n'a pas pu être supprimé"},
    {-12334, "Decompression failed", "La décompression a échoué"},
    {-12344, "Unable to delete the file ", "Impossible de supprimer le fichier "},
    {-13004, "Error writing to output file (E1)", "Erreur d'écriture dans le fichier de sortie (E1)"},
    {-13005, "Error writing to output file (E2)", "Erreur d'écriture dans le fichier de sortie (E2)"},
    {-14004, "Error reading from input file", "Erreur de lecture du fichier d'entrée"},
    {-14005, "The input file is corrupt", "Le fichier d'entrée est corrompu"},
    {-14006, "Error writing to output file (D1)", "Erreur d'écriture dans le fichier de sortie (D1)"},
    {-14007, "Error writing to output file (D2)", "Erreur d'écriture dans le fichier de sortie (D2)"},
    {-15004, "Incorrect key value (EF1)", "Valeur de clé incorrecte (EF1)"},
    {-15005, "The input file could not be opened", "Le fichier d'entrée n'a pas pu être ouvert"},
    {-15006, "The output file could not be opened", "Le fichier de sortie n'a pas pu être ouvert"},
    {-15007, "Clear header could not be saved", "L'en-tête en clair n'a pas pu être enregistré"},
    {-15008, "Encrypted header could not be saved", "L'en-tête chiffré n'a pas pu être enregistré"},
    {-16004, "Incorrect key value (DF1)", "Valeur de clé incorrecte (DF1)"},
    {-16005, "The input file could not be opened", "Le fichier d'entrée n'a pas pu être ouvert"},
    {-16006, "Incorrect file extension", "Extension de fichier incorrecte"},
    {-16007, "The output file could not be opened", "Le fichier de sortie n'a pas pu être ouvert"},
    {-16008, "Clear header could not be opened", "L'en-tête en clair n'a pas pu être ouvert"},
    {-16009, "Clear header could not be opened", "L'en-tête en clair n'a pas pu être ouvert"},
    {-16010, "Clear header could not be opened", "L'en-tête en clair n'a pas pu être ouvert"},
    {-16011, "Encrypted header could not be opened or decrypted",
     "L'en-tête chiffré n'a pas pu être ouvert ou déchiffré"},
    {-16012, "Encrypted header could not be opened or decrypted",
     "L'en-tête chiffré n'a pas pu être ouvert ou déchiffré"},
    {-16013, "Encrypted header could not be opened or decrypted",
     "L'en-tête chiffré n'a pas pu être ouvert ou déchiffré"},
    {-16014, "Encrypted header could not be opened or decrypted",
     "L'en-tête chiffré n'a pas pu être ouvert ou déchiffré"},
    {-16015, "Encrypted header could not be opened or decrypted",
     "L'en-tête chiffré n'a pas pu être ouvert ou déchiffré"},
    {-16016, "Encrypted header could not be opened or decrypted",
     "L'en-tête chiffré n'a pas pu être ouvert ou déchiffré"},
    {-16020, "You are not the right recipient!", "Vous n'êtes pas le bon destinataire !"},
    {-17004, "Incorrect key value (ED1)", "Valeur de clé incorrecte (ED1)"},
    {-17005, "The input file could not be opened (E1)", "Le fichier d'entrée n'a pas pu être ouvert (E1)"},
    {-17006, "The input file could not be opened (E2)", "Le fichier d'entrée n'a pas pu être ouvert (E2)"},
    {-17007, "Encryption failed (ED1)", "Le chiffrement a échoué (ED1)"},
    {-17008, "Could not concatenate files", "Impossible de concaténer les fichiers"},
    {-17009, "The input file could not be opened (E3)", "Le fichier d'entrée n'a pas pu être ouvert (E3)"},
    {-17010, "The .eff temporary file could not be opened", "Le fichier temporaire .eff n'a pas pu être ouvert"},
    {-17011, "The input file is not a directory", "Le fichier d'entrée n'est pas un répertoire"},
    {-17012, "Encryption failed (ED2)", "Le chiffrement a échoué (ED2)"},
    {-17013, "Encryption failed (ED3)", "Le chiffrement a échoué (ED3)"},
    {-17014, "The .eff temporary file could not be opened", "Le fichier temporaire .eff n'a pas pu être ouvert"},
    {-17015, "The output file could not be opened", "Le fichier de sortie n'a pas pu être ouvert"},
    {-17016, "Error writing to output file", "Erreur d'écriture dans le fichier de sortie"},
    {-18004, "Incorrect key value (DD1)", "Valeur de clé incorrecte (DD1)"},
    {-18005, "Can't delete ", "JUV ne peut effacer "},
    {-18006, "Incorrect file extension", "Extension de fichier incorrecte"},
    {-18007, "The input file could not be opened", "Le fichier d'entrée n'a pas pu être ouvert"},
    {-18008, "The .eff temporary file could not be opened", "Le fichier temporaire .eff n'a pas pu être ouvert"},
    {-18009, "The .tmp temporary file could not be opened", "Le fichier temporaire .tmp n'a pas pu être ouvert"},
    {-18010, "Error reading from input file (DD1)", "Erreur de lecture du fichier d'entrée (DD1)"},
    {-18011, "Error reading from input file (DD2)", "Erreur de lecture du fichier d'entrée (DD2)"},
    {-18012, "Incorrect file format", "Format de fichier incorrect"},
    {-18013, "Error allocating data buffer", "Format de fichier incorrect"},
    {-18014, "Error reading from input file (DD3)", "Erreur de lecture du fichier d'entrée (DD3)"},
    {-18015, "Error writing to .eff file", "Erreur d'écriture dans le fichier .eff"},
    {-18016, "The .tmp temporary file could not be opened", "Le fichier temporaire .tmp n'a pas pu être ouvert"},
    {-18017, "Incorrect number of files", "Nombre de fichiers incorrect"},
    {-18018, "The temporary file juv_dir.eff could not be opened",
     "Le fichier temporaire juv_dir.eff n'a pas pu être ouvert"},
    {-18019, "File hash doesn't match", "Le hachage du fichier ne correspond pas"},
    {-18020, "Can't create destination directory", "Impossible de créer le répertoire de destination"},
    {-18021, "The temporary file juv_dir.eff could not be reopened",
     "Le fichier temporaire juv_dir.eff n'a pas pu être rouvert"},
    {-18022, "The temporary output file could not be opened", "Le fichier de sortie temporaire n'a pas pu être ouvert"},
    {-18023, "The input file could not be opened in read mode",
     "Le fichier d'entrée n'a pas pu être ouvert en lecture"},
    {-18024, "The final file could not be created", "Le fichier final n'a pas pu être créé"},
    {-18025, "The temporary encrypted file could not be deleted",
     "Le fichier chiffré temporaire n'a pas pu être supprimé"},
    {-18026, "The temporary encrypted file could not be deleted",
     "Le fichier chiffré temporaire n'a pas pu être supprimé"},
    {-18027, "The temporary encrypted file could not be deleted",
     "Le fichier chiffré temporaire n'a pas pu être supprimé"},
    {-18028, "Incorrect number of files", "Nombre de fichiers incorrect"},
    {-18029, "The temporary output file could not be opened", "Le fichier de sortie temporaire n'a pas pu être ouvert"},
    {-18030, "File hash doesn't match", "Le hachage du fichier ne correspond pas"},
    {-18031, "Could not create directory", "Recherche de fichier impossible"},
    {-18032, "The temporary output file could not be opened", "Le fichier de sortie temporaire n'a pas pu être ouvert"},
    {-18033, "The output file could not be opened", "Le fichier de sortie n'a pas pu être ouvert"},
    {-18034, "The output file could not be opened", "Le fichier de sortie n'a pas pu être ouvert"},
    {-18035, "The input file could not be opened in read mode",
     "Le fichier d'entrée n'a pas pu être ouvert en lecture"},
    {-18036, "The temporary output file could not be opened", "Le fichier de sortie temporaire n'a pas pu être ouvert"},
    {-18037, "The temporary encrypted file could not be deleted",
     "Le fichier chiffré temporaire n'a pas pu être supprimé"},
    {-19004, "Incorrect key value", "Valeur de clé incorrecte"},
    {-19005, "The key value is too long", "La valeur de la clé est trop longue"},
    {-19006, "The key length must be 64 hexadecimal digits",
     "La longueur de la clé doit être de 64 chiffres hexadécimaux"},
    {-20004, "The output file could not be opened", "Le fichier de sortie n'a pas pu être ouvert"},
    {-20005, "The input file could not be opened", "Le fichier d'entrée n'a pas pu être ouvert"},
    {-20006, "Error writing to output file", "Erreur d'écriture dans le fichier de sortie"},
    {-21004, "Compression failed", "La compression a échoué"},
    {-21005, "Decompression failed", "La décompression a échoué"},
    {-22004, "Error in AES when encrypt compressed file", "Erreur dans AES lors du chiffrement du fichier compressé"},
    {-22005, "Error in AES when decrypt temporary file", "Erreur dans AES lors du déchiffrement du fichier temporaire"},
    {-22006, "Error in AES when encrypt body", "Erreur dans AES en chiffrant le corps du message"},
    {-22007, "Error in AES when encrypt attachment", "Erreur dans AES en chiffrant le fichier attaché au message"},
    {-22008, "Error in AES when decrypt body", "Erreur dans AES en déchiffrant le corps du message"},
    {-22009, "Error in AES when decrypt attachment", "Erreur dans AES en déchiffrant le fichier attaché au message"},
    {-23004, "A file doesn't exist!", "Impossible de trouver le fichier"},
});

// Codes the system sets that have no text of their own: they read as the unknown-code text, which
// carries the number, so a log line still tells them apart.
constexpr std::array<int32_t, 9> kCodesWithoutText{-6, -909, -1007, -1104, -10304, -10404, -10504, -16018, -16019};

// Codes whose last two digits are 01, 02 or 03 are the generic failures, whatever the rest of the code.
constexpr int32_t GenericRemainder(int32_t code) {
    // The remainder keeps the code's sign: -1513 gives -13, which is no generic code. A positive
    // code such as 102 gives 2 and falls outside the range tested below, so only negative codes
    // can be generic.
    const int32_t remainder = code % 100;  // truncates toward zero: -10102 gives -2
    // 0 stands for "not generic". A multiple of 100 such as -200 also gives 0, which is why -200
    // can have a row of its own.
    return remainder <= -1 && remainder >= -3 ? remainder : 0;
}

// A plain linear search usable inside the compile-time checks. FindRow does the same search at run
// time through std::find_if.
template <size_t N>
constexpr bool HasRow(const std::array<ErrorRow, N>& rows, int32_t code) {
    // Stops at the first match, so a table holding a duplicate code still answers true.
    for (const ErrorRow& row : rows)
        if (row.code == code) return true;
    return false;
}

// Every row is reachable, unique and worded in both languages.
template <size_t N>
constexpr bool RowsAreReachableAndUnique(const std::array<ErrorRow, N>& rows) {
    // Compares each row with every later one, N * (N - 1) / 2 comparisons. The compiler does them
    // all while evaluating the static_asserts below, so nothing of this runs in the program.
    for (size_t i = 0; i < N; ++i) {
        // A code ending in 01 to 03 could never show its own text, because FindRow answers it with
        // a generic row before searching. An empty text would make BuildText return a bare "error:
        // " or "erreur : " and a line feed.
        if (GenericRemainder(rows[i].code) != 0 || rows[i].english.empty() || rows[i].french.empty()) return false;
        // A duplicate would be unreachable too: find_if stops at the first row with the code, so
        // only that row's texts could ever be shown.
        for (size_t j = i + 1; j < N; ++j)
            if (rows[j].code == rows[i].code) return false;
    }
    // Reached only when no row broke a rule, so a true result covers the whole table.
    return true;
}
// A library row that breaks a rule stops the build. A new row with a generic ending, an empty text
// or a repeated code fails to compile instead of showing the wrong text.
static_assert(RowsAreReachableAndUnique(kCryptoErrors));
// The application's table is checked on its own. The two tables are not compared with each other,
// since GetErrorText sends each code to only one of them.
static_assert(RowsAreReachableAndUnique(kAppErrors));

// Each listed code must stay outside the generic range and both tables, whichever table
// GetErrorText routes it to. Otherwise it would gain a text and no longer read as unknown with its
// number.
constexpr bool CodesWithoutTextStayWithout() {
    // Example: -10304 ends in 04 and is in neither table, so GetErrorText gives the application's
    // unknown text, "unknown error! id: -10304".
    for (int32_t code : kCodesWithoutText)
        if (GenericRemainder(code) != 0 || HasRow(kCryptoErrors, code) || HasRow(kAppErrors, code)) return false;
    return true;
}
static_assert(CodesWithoutTextStayWithout(), "a code without text must not get one by its row or its last digits");

// Copies a table's codes into an array of the same size, in row order, so callers can list the
// known codes without the texts.
template <size_t N>
constexpr std::array<int32_t, N> CodesOf(const std::array<ErrorRow, N>& rows) {
    // The array is zero-initialised first, because a constexpr function must not leave elements
    // uninitialised; the loop then overwrites each one.
    std::array<int32_t, N> codes{};
    for (size_t i = 0; i < N; ++i) codes[i] = rows[i].code;
    return codes;
}
// Built at compile time with static storage, so the spans that CryptoErrorCodes and AppErrorCodes
// return stay valid for the whole program.
constexpr auto kCryptoCodes = CodesOf(kCryptoErrors);
constexpr auto kAppCodes = CodesOf(kAppErrors);

// Its English text has always gone out without the closing line feed that every other text has.
constexpr int32_t kCodeWithoutLineFeed = -11205;
// GetErrorText's dividing line. A code of -10000 or more, including 0 and any positive code, goes
// to the library's table, and anything lower goes to the application's. So -1513 and -16 go to the
// library's table, and -10104 and -10102 to the application's; -10000 itself goes to the library's
// table, where it has no row and reads as unknown.
constexpr int32_t kLowestCryptoCode = -10000;

// One table's whole vocabulary: its own rows, three generic rows, and the wording for a code it
// does not know. The two tables differ in size, and viewing the rows through a span lets both
// share this one type.
struct ErrorTable {
    // Points into kCryptoErrors or kAppErrors. Both are constant arrays with static storage, so
    // the view stays valid for as long as the tables it is held in.
    std::span<const ErrorRow> rows;
    std::array<ErrorRow, 3> generic;  // last two digits 01, 02, 03: missing object, no memory, file not opened
    ErrorRow unknown;                 // stands alone, without prefix, before the code in decimal
    // Appended after the decimal number of an unknown code. The library's table ends that message
    // with a line feed, the application's with nothing.
    std::string_view afterUnknown;
};

// With the library's table, -6 in English reads "unknown error! error number -6" followed by a
// line feed. Its generic rows carry codes -1 to -3, matching the indexes FindRow computes. The
// unknown row's code, 0, is never read.
constexpr ErrorTable kCryptoTable{kCryptoErrors,
                                  {{{-1, "a pointer is NULL!", "un pointeur est nul !"},
                                    {-2, "a malloc FAILS!", "une allocation mémoire a échoué"},
                                    {-3, "a file fails to open!", "un fichier n'a pu s'ouvrir !"}}},
                                  {0, "unknown error! error number ", "erreur inconnue ! numéro : "},
                                  "\n"};

// The application's unknown message has no line feed after the number. For example, -16018 gives
// "unknown error! id: -16018" in English and "erreur inconnue ! numéro : -16018" in French. Its
// generic rows are worded separately from the library's, so the same generic code can read
// slightly differently in the two tables.
constexpr ErrorTable kAppTable{kAppErrors,
                               {{{-1, "a pointer is NULL!", "un pointeur est nul !"},
                                 {-2, "a malloc FAILS!", "une allocation mémoire a échoué !"},
                                 {-3, "a file fails to open!", "impossible d'ouvrir un fichier !"}}},
                               {0, "unknown error! id: ", "erreur inconnue ! numéro : "},
                               ""};

// The remainder by 100 decides first, so any code ending in 01 to 03 reads as its generic failure.
const ErrorRow* FindRow(const ErrorTable& table, int32_t code) {
    // Only the last two decimal digits matter here: -10102, -2 and any other code ending in 02 all
    // give -2.
    const int32_t remainder = GenericRemainder(code);
    // Maps -1, -2 and -3 to indexes 0, 1 and 2; with -2, -(-2) - 1 = 1, the no-memory row. The
    // pointer points into the static table, not at a copy.
    if (remainder != 0) return &table.generic[static_cast<size_t>(-remainder - 1)];
    // A code that is not generic is searched for among the table's own rows in order. The
    // compile-time checks ensure at most one row can match.
    const auto row = std::find_if(table.rows.begin(), table.rows.end(),
                                  [code](const ErrorRow& r) { return r.code == code; });
    // nullptr tells BuildText to fall back on the unknown-code message.
    return row == table.rows.end() ? nullptr : &*row;
}

// Assembles the message from FindRow's answer. A table or generic row gets a prefix and its text;
// anything else gets the unknown text with the number.
std::string BuildText(const ErrorTable& table, int32_t code, int32_t language) {
    // Any language code other than French, including one no table knows, gets the English texts.
    const bool french = language == kLanguageFrench;
    // Never null for a code ending in 01 to 03, whatever the table holds.
    const ErrorRow* row = FindRow(table, code);
    if (row == nullptr) {
        // An unknown code gets no "error: " prefix. The unknown text comes first, then the code in
        // decimal from std::to_string with its minus sign, then the table's ending.
        std::string text(french ? table.unknown.french : table.unknown.english);
        return text + std::to_string(code) + std::string(table.afterUnknown);
    }
    // The prefixes are fixed here, not in the rows, so generic rows and table rows share them. For
    // example, -16 in English reads "error: the input of HexaToChar is not hexa!" followed by a
    // line feed.
    std::string text = french ? "erreur : " : "error: ";
    // The row's text is a string_view; += copies its characters into the message, which the caller
    // then owns.
    text += french ? row->french : row->english;
    // Generic rows carry codes -1 to -3, never kCodeWithoutLineFeed, so they always end with a
    // line feed. Only the English text of -11205 goes out without one; its French text keeps it.
    if (french || row->code != kCodeWithoutLineFeed) text += '\n';
    // Returned by value: the caller gets its own string, and the static tables are never changed.
    return text;
}

}  // namespace

// Reads any code against the library's table alone, without the -10000 split. An application code
// passed here comes out generic or unknown in the library's wording: -10102 gives its "a malloc
// FAILS!" row, while -10104 gives "unknown error! error number -10104" and a line feed.
std::string GetCryptoErrorText(int32_t code, int32_t language) { return BuildText(kCryptoTable, code, language); }

// The same against the application's table alone. A library code such as -16 passed here comes out
// "unknown error! id: -16", with no line feed.
std::string GetAppErrorText(int32_t code, int32_t language) { return BuildText(kAppTable, code, language); }

// Example: -10102, the converter's no-memory code, is below -10000, so it goes to the
// application's table. Ending in 02, it reads "error: a malloc FAILS!" with a line feed in
// English. -2 from HexToBytes goes to the library's table and gets that table's no-memory row.
std::string GetErrorText(int32_t code, int32_t language) {
    return code >= kLowestCryptoCode ? GetCryptoErrorText(code, language) : GetAppErrorText(code, language);
}

// The language is read at each call, so a change of the current language shows in the next message
// built here.
std::string GetErrorText(int32_t code) { return GetErrorText(code, CurrentLanguage().GetCode()); }

// A view over the compile-time array of the library table's codes, in row order, valid for the
// whole program.
std::span<const int32_t> CryptoErrorCodes() { return kCryptoCodes; }

// The same view over the application table's codes, in the order of its rows.
std::span<const int32_t> AppErrorCodes() { return kAppCodes; }

// The codes listed as having no text. The compile-time check above keeps each of them out of both
// tables and the generic range, so each reads as unknown with its number.
std::span<const int32_t> CodesWithoutText() { return kCodesWithoutText; }

}  // namespace juv
